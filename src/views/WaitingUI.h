#pragma once

#include "platform/anim/MovieClip.h"
#include "views/ProgressUI.h"

namespace velmi {

/// The waiting overlay: a looping animation shown three times its drawn size near the stage's centre.
class WaitingUI : public ProgressUI {
public:
    std::vector<std::string> urls() const override { return {appFile("assets/ui/{0}/waiting")}; }
    std::string swfName() const override { return "waiting"; }
    std::string uiName() const override { return "waiting界面"; }

    void bind() override;
    void startup() override;

    const std::shared_ptr<kite::MovieClip>& mcWaiting() const { return _mcWaiting; }

private:
    std::shared_ptr<kite::MovieClip> _mcWaiting;
};

} // namespace velmi
