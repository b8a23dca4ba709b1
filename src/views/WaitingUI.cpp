/*
 * Binds the waiting clip, then starts playback and enlarges and places the clip by aspect; a
 * missing clip is left out without error.
 */
#include "views/WaitingUI.h"

#include "utils/App.h"

namespace velmi {

void WaitingUI::bind() {
    _mcWaiting = getClip("mcWaiting");
}

void WaitingUI::startup() {
    if (rootMc()) rootMc()->playAll();
    if (!_mcWaiting) return;
    _mcWaiting->setScaleX(3);
    _mcWaiting->setScaleY(3);
    if (App::ASPECT() == App::ASPECT_1920X1080) {
        _mcWaiting->setX(980);
        _mcWaiting->setY(590);
    } else {
        _mcWaiting->setX(1040);
        _mcWaiting->setY(820);
    }
}

} // namespace velmi
