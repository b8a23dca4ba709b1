#pragma once

#include "platform/anim/MovieClip.h"
#include "platform/display/TextField.h"
#include "views/ProgressUI.h"

namespace velmi {

/// The loading overlay: shows the director's load progress as a clip frame (`mcPercent`, frame 1 the
/// lowest) and a percentage (`txtPercent`). Every showing starts again at frame 1 and "0%".
class LoadingUI : public ProgressUI {
public:
    std::vector<std::string> urls() const override { return {appFile("assets/ui/{0}/loading")}; }
    std::string swfName() const override { return "loading"; }
    std::string uiName() const override { return "Loading界面"; }

    void bind() override;
    void startup() override;

    /// The shown progress: the clip's frame over its total frames, within 0..1 (0 without the clip).
    double ratio() const override;
    /// Clamps to 0..1, then shows frame ⌊total × r⌋ and ⌊r × 100⌋ followed by "%".
    void setRatio(double value) override;

    const std::shared_ptr<kite::MovieClip>& mcPercent() const { return _mcPercent; }
    const std::shared_ptr<kite::TextField>& txtPercent() const { return _txtPercent; }

private:
    std::shared_ptr<kite::MovieClip> _mcPercent;
    std::shared_ptr<kite::TextField> _txtPercent;
};

} // namespace velmi
