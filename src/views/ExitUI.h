#pragma once

#include "views/UI.h"

namespace velmi {

/// The box that asks whether to quit: Yes quits at once; No, Back and Home close the box. It is never
/// disposed, so the director keeps it cached and shows the same one again, with its focus where it
/// was left.
class ExitUI : public UI {
public:
    ExitUI() { setAutoDispose(false); }

    std::vector<std::string> urls() const override {
        return {appFile("assets/ui/{0}/dialog"), appFile("assets/sound/exit.mp3")};
    }
    std::string swfName() const override { return "dialog"; }
    std::string uiName() const override { return "退出弹窗"; }
    bool autoDispose() const override { return false; }

    void bind() override;
    void startup() override;
    void shutdown() override {}
    void onTVBack() override;

    void onYes(kite::TouchEvent& event);
    void onNo(kite::TouchEvent& event);
    /// Quits the application at once.
    void quit();

    const std::shared_ptr<kite::DisplayObject>& btnYes() const { return _btnYes; }
    const std::shared_ptr<kite::DisplayObject>& btnNo() const { return _btnNo; }

private:
    std::shared_ptr<kite::DisplayObject> _btnYes, _btnNo;
};

} // namespace velmi
