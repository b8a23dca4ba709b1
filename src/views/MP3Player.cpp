#include "views/MP3Player.h"

#include "platform/assets/AssetManager.h"
#include "platform/assets/AssetName.h"
#include "platform/audio/AudioEngine.h"
#include "platform/core/EventLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "utils/App.h"
#include "utils/AppFile.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace velmi {

namespace {

bool isFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

} // namespace

MP3Player::MP3Player(std::string url, std::shared_ptr<kite::AssetManager> asset, std::optional<Vars> vars)
    : _url(std::move(url)), _asset(std::move(asset)) {
    if (vars) applyVars(*vars);
}

MP3Player::MP3Player(std::string url, std::shared_ptr<kite::AssetManager> asset, const Vars* vars)
    : MP3Player(std::move(url), std::move(asset), vars ? std::optional<Vars>(*vars) : std::nullopt) {}

MP3Player::~MP3Player() {
    // Timers and the channel's end notification hold a weak reference and go quiet on their own; a sound
    // still playing plays to its end. The frame listener is removed so that the loop does not keep
    // calling an empty closure. A pass queued behind it would be one more than the player's last.
    unsubscribeFrames();
    if (_queued) _queued->stop();
}

kite::EventLoop& MP3Player::currentLoop() {
    auto main = kite::EventLoop::mainPtr();
    if (_loop.lock() != main) {
        // Handles of a loop that has since been replaced mean nothing on the new one.
        _timer = 0;
        _completeTimers.clear();
        _frameListener = 0;
        _loop = main;
    }
    return *main;
}

int MP3Player::length() const {
    return Vars::toInt(_mp3Length);
}

std::string MP3Player::sourceFor(const std::string& url) {
    if (url.rfind("http", 0) == 0) return url;
    if (auto cached = AppFile::cacheFile(url); isFile(cached)) return cached.string();
    if (auto packaged = AppFile::appFile(url); isFile(packaged)) return packaged.string();
    return App::ASSET_BASE_URL() + url;
}

void MP3Player::applyVars(const Vars& vars) {
    _vars = vars;
    _loops = vars.integer("loops").value_or(0);
    _delay = vars.integer("delay").value_or(0);
    _alert = vars.integer("alert").value_or(0);
    _completeDelay = vars.integer("completeDelay").value_or(0);
    _reset = vars.truthy("reset").value_or(true);
    _alertAction = vars.action("alertAction");
    _percentAction = vars.numberAction("percentAction");
    _completeAction = vars.action("completeAction");
    _loopsAction = vars.action("loopsAction");
    if (_reset) _pausePosition = -1;
}

void MP3Player::play(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                     std::optional<Vars> vars) {
    if (!url.empty()) _url = url;
    if (asset && asset != _asset) {
        // A manager given by the caller takes the place of one the player made; that one is the player's
        // to release, the caller's never is.
        dropOwnAsset(false);
        _asset = std::move(asset);
    }
    if (vars) applyVars(*vars);
    if (_running) stop();
    dropQueuedPass(); // a pass queued for a repeat is not this start
    start();
}

void MP3Player::play(const std::string& url, std::shared_ptr<kite::AssetManager> asset, const Vars* vars) {
    play(url, std::move(asset), vars ? std::optional<Vars>(*vars) : std::nullopt);
}

void MP3Player::start() {
    if (_url.empty()) throw std::invalid_argument(URL_NULL_ERROR);
    if (weak_from_this().expired()) throw std::logic_error("MP3Player must be made with std::make_shared");
    if (_running) return;
    if (_loading) {
        // The own manager is still loading this sound: the start waits for it rather than finding the
        // sound missing and purging the load.
        _startPending = true;
        return;
    }
    if (!_asset) {
        auto own = std::make_shared<kite::AssetManager>();
        _asset = own;
        _needDispose = true;
        _loading = true;
        _startPending = true;
        own->enqueue(sourceFor(_url));
        std::weak_ptr<MP3Player> weak = weak_from_this();
        std::weak_ptr<kite::AssetManager> weakAsset = own;
        own->loadQueue([weak, weakAsset](double ratio) {
            if (ratio < 1) return;
            auto self = weak.lock();
            if (!self || self->_asset != weakAsset.lock()) return;
            self->_loading = false;
            kite::Runtime::instance().reclaimMemory(false);
            if (!self->_startPending) return;
            self->_startPending = false;
            self->startSound();
        });
        return;
    }
    startSound();
}

std::string MP3Player::soundName() const {
    return kite::getBasenameFromUrl(_url).value_or("");
}

void MP3Player::fail(const std::string& reason) {
    kite::EventLog::emit("sound.fail", {{"url", _url}, {"reason", reason}, {"channel", _channelName}});
}

void MP3Player::startSound() {
    if (!_asset) {
        kite::trace(ASSET_NULL_ERROR, _url);
        fail(std::string(ASSET_NULL_ERROR) + " " + _url);
        return;
    }
    const std::string name = soundName();
    std::shared_ptr<kite::Sound> sound = _asset->getSound(name);
    if (!sound) {
        kite::trace(SOUND_NULL_ERROR, _url);
        if (_needDispose) {
            fail(std::string(SOUND_NULL_ERROR) + " " + _url);
            dropOwnAsset(true);
            return;
        }
    }

    ++_counter;
    std::shared_ptr<kite::SoundChannel> channel;
    double startMs = 0;
    if (sound) {
        _mp3Length = sound->lengthMs();
        if (_pausePosition > 0 && !_reset) startMs = _pausePosition;
        channel = takeQueuedPass(sound, startMs);
        if (!channel) channel = kite::AudioEngine::instance().play(sound, startMs);
    }
    if (channel) {
        _channel = channel;
        std::weak_ptr<MP3Player> weak = weak_from_this();
        const kite::SoundChannel* raw = channel.get();
        channel->setOnEnd([weak, raw] {
            if (auto self = weak.lock()) self->onSoundEnd(raw);
        });
        if (_percentAction) subscribeFrames();
        _running = true;
        kite::EventLog::emit(
            "sound.start",
            {{"url", _url}, {"name", name}, {"pos", static_cast<int>(startMs)}, {"channel", _channelName}});
        if (_loops > 0 && _counter < _loops) queueNextPass(sound, channel);
    } else {
        kite::trace(SOUND_NULL_ERROR);
        fail(sound ? std::string(SOUND_NULL_ERROR) : std::string(SOUND_NULL_ERROR) + " " + _url);
    }

    if (_loopsAction) {
        auto action = _loopsAction; // the callback may replace the player's record
        action();
    }
}

void MP3Player::onSoundEnd(const kite::SoundChannel* channel) {
    if (!_channel || _channel.get() != channel) return;
    auto ended = std::move(_channel);
    _channel.reset();
    const double endTime = ended->endTime();
    ended->setOnEnd(nullptr);
    ended->stop();
    _pausePosition = -1;
    _running = false;
    kite::EventLog::emit("sound.end", {{"url", _url}, {"name", soundName()}, {"channel", _channelName}});

    // The player is consistent before anything is called out: a callback may start it, or another
    // player, again.
    auto self = shared_from_this(); // a callback may drop the last other reference
    if (_loops > 0 && _counter < _loops) scheduleRepeat();
    if (_alertAction && _counter >= _alert) {
        auto action = _alertAction;
        action();
    }
    if (_completeAction) {
        auto action = _completeAction;
        if (_completeDelay > 0) {
            // The delay counts from the moment the last sample is heard, which the engine knows better
            // than the time of its notification; sounds that the action starts are started that long
            // after the ended sound on the engine's own timeline (in its samples), so the gap is exact
            // in the output whatever the engine's estimate of the loop clock does meanwhile.
            auto& loop = currentLoop();
            const double due = (std::isnan(endTime) ? loop.now() : endTime) + _completeDelay;
            auto id = std::make_shared<std::uint64_t>(0);
            std::weak_ptr<MP3Player> weak = weak_from_this();
            std::shared_ptr<const kite::SoundChannel> after = ended;
            *id = loop.setTimeout(due - loop.now(), [weak, id, action, due, after, gap = _completeDelay] {
                auto player = weak.lock();
                if (!player) return;
                std::erase(player->_completeTimers, *id);
                kite::AudioEngine::StartAt timed(due, after, gap);
                action();
            });
            _completeTimers.push_back(*id);
        } else {
            action();
        }
    }
}

void MP3Player::queueNextPass(const std::shared_ptr<kite::Sound>& sound,
                              const std::shared_ptr<kite::SoundChannel>& current) {
    dropQueuedPass();
    // The engine starts it `delay` after this pass's last sample, counted in its own samples: a pass
    // follows another without the gap that starting it from the end notification would leave.
    kite::AudioEngine::StartAt timed(current->endTime() + _delay, current, _delay);
    _queued = kite::AudioEngine::instance().play(sound, 0);
    _queuedSound = sound;
}

std::shared_ptr<kite::SoundChannel> MP3Player::takeQueuedPass(const std::shared_ptr<kite::Sound>& sound,
                                                              double startMs) {
    auto queued = std::move(_queued);
    _queued.reset();
    const bool same = _queuedSound.lock() == sound;
    _queuedSound.reset();
    if (!queued) return nullptr;
    // It serves when it is the same sound from its start and still playing (not ended before now).
    if (queued->isPlaying() && startMs == 0 && same) return queued;
    queued->stop();
    return nullptr;
}

void MP3Player::dropQueuedPass() {
    if (_queued) _queued->stop();
    _queued.reset();
    _queuedSound.reset();
}

void MP3Player::scheduleRepeat() {
    auto& loop = currentLoop();
    if (_timer) loop.clearTimeout(_timer);
    std::weak_ptr<MP3Player> weak = weak_from_this();
    _timer = loop.setTimeout(_delay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->_timer = 0;
        self->start();
    });
}

void MP3Player::stop() {
    if (_channel) {
        auto channel = std::move(_channel);
        _channel.reset();
        double pos = channel->position();
        if (_running && pos > 0) _pausePosition = Vars::toInt(pos);
        channel->setOnEnd(nullptr);
        channel->stop();
        kite::EventLog::emit(
            "sound.stop",
            {{"url", _url}, {"name", soundName()}, {"pos", Vars::toInt(pos)}, {"channel", _channelName}});
    }
    dropQueuedPass();
    _running = false;
    _startPending = false;
    if (auto loop = _loop.lock()) {
        if (_timer) loop->clearTimeout(_timer);
        for (auto id : _completeTimers)
            loop->clearTimeout(id);
    }
    _timer = 0;
    _completeTimers.clear();
    _completeAction = nullptr;
    _loopsAction = nullptr;
    if (_percentAction) unsubscribeFrames();
}

void MP3Player::close() {
    if (_running) stop();
    if (_needDispose) dropOwnAsset(true);
}

void MP3Player::dispose() {
    unsubscribeFrames();
}

void MP3Player::dropOwnAsset(bool purge) {
    if (!_needDispose) return;
    if (purge && _asset) _asset->purge();
    _asset.reset();
    _needDispose = false;
    _loading = false;
}

void MP3Player::subscribeFrames() {
    std::weak_ptr<MP3Player> weak = weak_from_this();
    auto& loop = currentLoop();
    if (_frameListener) return;
    _frameListener = loop.addFrameListener([weak](double) {
        if (auto self = weak.lock()) self->onFrame();
    });
}

void MP3Player::unsubscribeFrames() {
    if (!_frameListener) return;
    if (auto loop = _loop.lock()) loop->removeFrameListener(_frameListener);
    _frameListener = 0;
}

void MP3Player::onFrame() {
    if (!_percentAction || !_channel || _mp3Length <= 0) {
        unsubscribeFrames();
        return;
    }
    double ratio = _channel->position() / _mp3Length;
    if (ratio >= 1) unsubscribeFrames();
    auto action = _percentAction;
    action(ratio);
}

} // namespace velmi
