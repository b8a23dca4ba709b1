#pragma once

#include "utils/Vars.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite {
class AssetManager;
class Sound;
class EventLoop;
class SoundChannel;
} // namespace kite

namespace velmi {

/// Plays one sound, named by a path or URL, once or several times in a row, and calls back at every start,
/// at the end of every pass (at once or after a delay), from a given pass on, and on every display frame
/// with the fraction played. The sound is looked up by its asset name in the asset manager handed in; a
/// player given none makes a manager of its own and loads the sound itself (storage directory, then
/// install directory, then the remote asset base URL). A stopped player keeps its position, and with
/// `reset` false the next start continues there.
///
///     auto voice = std::make_shared<MP3Player>("assets/mp3/1/101_cn.mp3", deckAssets);
///     voice->play("", nullptr, Vars{{"completeDelay", 200}, {"completeAction", [] { trace("done"); }}});
///
/// Options (a record replaces all of them at once; absent or null keys take the default; numbers are
/// cut to whole numbers):
///   loops 0          upper bound on the start counter over the player's life; a pass that ends below
///                    it schedules the next pass after `delay` ms
///   delay 0          ms from the end of a pass to the next start
///   loopsAction      () after every start attempt that reached the sound; disarmed by stop()
///   alertAction      () at the end of every pass once the start counter is at least `alert` (0)
///   completeAction   () at the end of every pass, after `completeDelay` ms when that is above 0;
///                    disarmed by stop()
///   percentAction    (double ratio) once per display frame while the sound plays
///   reset true       false: a start continues at the position of the last stop
///
/// While its own manager loads, the player is not running: a further play() waits for that load, and a
/// stop() drops the start that waits for it (the sound stays loaded for the next play). A sound that the
/// delayed completion action starts is timed to the engine's end time of the pass plus `completeDelay`,
/// so the gap is exact in the output. So is `delay` between passes: each pass that will be repeated has
/// the next one queued on the engine behind it, which the repeat then takes over (a loop of music
/// without a gap).
///
/// Lives in a std::shared_ptr (make it with std::make_shared); its timers and notifications hold only a
/// weak reference, so a player that is dropped is never called back. Every start, end, stop and failure
/// goes to the events channel as "sound.start", "sound.end", "sound.stop" and "sound.fail".
class MP3Player : public std::enable_shared_from_this<MP3Player> {
public:
    static constexpr const char* URL_NULL_ERROR = "url cann't be null";
    static constexpr const char* ASSET_NULL_ERROR = "ERROR: the asset content is null...";
    static constexpr const char* SOUND_NULL_ERROR = "ERROR: the sound content is null...";

    /// An empty `url` means none; `vars` none leaves the options at their defaults (an empty record).
    explicit MP3Player(std::string url = "", std::shared_ptr<kite::AssetManager> asset = nullptr,
                       std::optional<Vars> vars = std::nullopt);
    /// The same with the record by pointer (nullptr: none).
    MP3Player(std::string url, std::shared_ptr<kite::AssetManager> asset, const Vars* vars);
    ~MP3Player();
    MP3Player(const MP3Player&) = delete;
    MP3Player& operator=(const MP3Player&) = delete;

    /// Replaces each stored value that is given (a non-empty url, an asset manager, a record), stops the
    /// player if it is running, and starts it. Throws std::invalid_argument("url cann't be null") when it
    /// has no url.
    void play(const std::string& url = "", std::shared_ptr<kite::AssetManager> asset = nullptr,
              std::optional<Vars> vars = std::nullopt);
    void play(const std::string& url, std::shared_ptr<kite::AssetManager> asset, const Vars* vars);
    /// Stops the sound (keeping its position), cancels the pending repeat and delayed completion actions,
    /// and disarms `completeAction` and `loopsAction`. Safe in any state.
    void stop();
    /// stop() if running; purges and drops an asset manager of the player's own.
    void close();
    /// Drops the per-frame subscription; the sound plays on.
    void dispose();

    const std::string& url() const { return _url; }
    const std::shared_ptr<kite::AssetManager>& asset() const { return _asset; }
    /// The record last applied (empty when none was given).
    const Vars& vars() const { return _vars; }
    bool running() const { return _running; }
    /// Length in whole ms of the sound last started; 0 before the first start.
    int length() const;

    /// The channel named in the player's events: "effect" (the default), "voice", "audio", "background".
    void setChannelName(std::string name) { _channelName = std::move(name); }
    const std::string& channelName() const { return _channelName; }

    /// Where a player without an asset manager loads `url` from: the URL itself when it begins with
    /// "http", else the file in the storage directory, else the file in the install directory, else the
    /// remote asset base URL followed by `url`.
    static std::string sourceFor(const std::string& url);

private:
    void applyVars(const Vars& vars);
    void start();
    void startSound();
    void onSoundEnd(const kite::SoundChannel* channel);
    void onFrame();
    void subscribeFrames();
    void unsubscribeFrames();
    void scheduleRepeat();
    /// The next pass, started on the engine right behind `current` (see queueNextPass in the source).
    void queueNextPass(const std::shared_ptr<kite::Sound>& sound,
                       const std::shared_ptr<kite::SoundChannel>& current);
    /// The queued pass when it can be this start of `sound` at `startMs`; otherwise stops it; nullptr.
    std::shared_ptr<kite::SoundChannel> takeQueuedPass(const std::shared_ptr<kite::Sound>& sound,
                                                       double startMs);
    void dropQueuedPass();
    void dropOwnAsset(bool purge);
    void fail(const std::string& reason);
    kite::EventLoop& currentLoop(); // the main loop, forgetting handles of one that was replaced
    std::string soundName() const;

    std::string _url;
    std::shared_ptr<kite::AssetManager> _asset;
    bool _needDispose = false;
    bool _loading = false;      // the own asset manager is loading
    bool _startPending = false; // a start waits for that load
    Vars _vars;
    std::string _channelName = "effect";

    int _loops = 0;
    int _delay = 0;
    int _alert = 0;
    int _completeDelay = 0;
    bool _reset = true;
    Vars::Action _alertAction;
    Vars::NumberAction _percentAction;
    Vars::Action _completeAction; // armed by a record, disarmed by stop()
    Vars::Action _loopsAction;    // likewise

    int _counter = 0;
    std::shared_ptr<kite::SoundChannel> _channel;
    std::shared_ptr<kite::SoundChannel> _queued; // the next pass, waiting on the engine behind _channel
    std::weak_ptr<kite::Sound> _queuedSound;
    int _pausePosition = -1;
    double _mp3Length = 0;
    bool _running = false;
    std::uint64_t _timer = 0;
    std::vector<std::uint64_t> _completeTimers; // one per pass whose delayed completion waits
    std::uint64_t _frameListener = 0;
    std::weak_ptr<kite::EventLoop> _loop; // where the timers and the frame listener above live
};

} // namespace velmi
