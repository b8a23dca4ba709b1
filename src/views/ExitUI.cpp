#include "views/ExitUI.h"

#include "platform/core/Runtime.h"
#include "utils/ParentSettings.h"
#include "views/UIDirector.h"

namespace velmi {

void ExitUI::bind() {
    _btnYes = getItem("btnYes");
    _btnNo = getItem("btnNo");
    std::weak_ptr<UI> weak = weakSelf();
    // Focus index 0 is Yes, 1 is No.
    attachTouchEvent(
        _btnYes,
        [weak](kite::TouchEvent& e) {
            if (auto ui = std::static_pointer_cast<ExitUI>(weak.lock())) ui->onYes(e);
        },
        true);
    attachTouchEvent(
        _btnNo,
        [weak](kite::TouchEvent& e) {
            if (auto ui = std::static_pointer_cast<ExitUI>(weak.lock())) ui->onNo(e);
        },
        true);
}

void ExitUI::startup() {
    // The parents may have chosen No as the first focus; otherwise the focus stays where it was left.
    if (ParentSettings::exitFocusNo()) tvm().setIndex(1);
    playMp3(appFile("assets/sound/exit.mp3"));
}

void ExitUI::onYes(kite::TouchEvent& event) {
    if (event.getTouch(this, kite::TouchPhase::Ended)) quit();
}

void ExitUI::onNo(kite::TouchEvent& event) {
    if (event.getTouch(this, kite::TouchPhase::Ended)) UIDirector::closeBox(self());
}

void ExitUI::onTVBack() {
    UIDirector::closeBox(self());
}

void ExitUI::quit() {
    kite::Runtime::instance().quit(0);
}

} // namespace velmi
