#pragma once

namespace kite {

/// A key-down event as the application sees it. Codes follow the engine's key table (KeyCode).
/// A listener may stop delivery to further listeners and cancel the platform's default action
/// (on platforms where Back closes the app, a cancelled Back does not). A key held down arrives again
/// and again as repeats, each marked so.
class KeyboardEvent {
public:
    explicit KeyboardEvent(int keyCode, bool repeat = false) : _keyCode(keyCode), _repeat(repeat) {}

    int keyCode() const { return _keyCode; }
    /// Whether this is the platform's repeat of a key still held down.
    bool isRepeat() const { return _repeat; }
    void stopImmediatePropagation() { _stopped = true; }
    void stopPropagation() { _stopped = true; }
    void preventDefault() { _defaultPrevented = true; }
    bool isStopped() const { return _stopped; }
    bool isDefaultPrevented() const { return _defaultPrevented; }

private:
    int _keyCode;
    bool _repeat = false;
    bool _stopped = false;
    bool _defaultPrevented = false;
};

/// Key codes delivered for the remote's keys (and their PC keyboard equivalents).
namespace KeyCode {
constexpr int LEFT = 37;
constexpr int UP = 38;
constexpr int RIGHT = 39;
constexpr int DOWN = 40;
constexpr int ENTER = 13;
constexpr int HOME = 36;
constexpr int MENU = 16777234;
constexpr int BACK = 16777238;
} // namespace KeyCode

} // namespace kite
