/*
 * Keeps one cached player per url and sends each play through playOn, which finds or makes the
 * player, names its channel and starts it. Voice and audio also hold a role pointer, so a new
 * sound can stop the one before it; effects hold none, so pause, resume and stop reach a player
 * only through those roles. Because the cache is shared by all channels, one url played as effect
 * and as voice is the same player.
 */
#include "views/MP3Manager.h"

#include <stdexcept>

namespace velmi {

// Looks up with find, since operator[] would leave a null entry that release() and dispose() would
// dereference.
std::shared_ptr<MP3Player> MP3Manager::player(const std::string& url) const {
    auto it = _dicCache.find(url);
    return it == _dicCache.end() ? nullptr : it->second;
}

std::shared_ptr<MP3Player> MP3Manager::playOn(const std::string& channel, const std::string& url,
                                              std::shared_ptr<kite::AssetManager> asset,
                                              std::optional<Vars> vars) {
    if (url.empty()) throw std::invalid_argument(MP3Player::URL_NULL_ERROR);
    auto& cached = _dicCache[url];
    if (!cached) cached = std::make_shared<MP3Player>(url, asset, vars);
    auto player = cached; // the play may call back into this manager
    // Named before the play, because the player's start events carry the channel name.
    player->setChannelName(channel);
    // A cached player that is still running is stopped and restarted here, so the same url never
    // overlaps itself.
    player->play(url, std::move(asset), std::move(vars));
    return player;
}

std::shared_ptr<MP3Player> MP3Manager::playMp3Item(const std::string& url,
                                                   std::shared_ptr<kite::AssetManager> asset,
                                                   std::optional<Vars> vars) {
    return playOn("effect", url, std::move(asset), std::move(vars));
}

std::shared_ptr<MP3Player> MP3Manager::playMp3(const std::string& url,
                                               std::shared_ptr<kite::AssetManager> asset,
                                               std::optional<Vars> vars) {
    // Checked before the stop below, so an empty url leaves the current voice sounding.
    if (url.empty()) throw std::invalid_argument(MP3Player::URL_NULL_ERROR);
    if (_mp3Play && _mp3Play->running()) _mp3Play->stop();
    auto used = playOn("voice", url, std::move(asset), std::move(vars));
    _mp3Play = used;
    return used;
}

std::shared_ptr<MP3Player> MP3Manager::playAudio(const std::string& url,
                                                 std::shared_ptr<kite::AssetManager> asset,
                                                 std::optional<Vars> vars) {
    if (url.empty()) throw std::invalid_argument(MP3Player::URL_NULL_ERROR);
    if (_mp3Audio && _mp3Audio->running()) _mp3Audio->stop();
    auto used = playOn("audio", url, std::move(asset), std::move(vars));
    _mp3Audio = used;
    return used;
}

namespace {
// No record leaves a cached player's options as they are, whereas an empty record would reset them
// to defaults.
std::optional<Vars> copyOf(const Vars* vars) {
    return vars ? std::optional<Vars>(*vars) : std::nullopt;
}
} // namespace

std::shared_ptr<MP3Player>
MP3Manager::playMp3Item(const std::string& url, std::shared_ptr<kite::AssetManager> asset, const Vars* vars) {
    return playMp3Item(url, std::move(asset), copyOf(vars));
}

std::shared_ptr<MP3Player> MP3Manager::playMp3(const std::string& url,
                                               std::shared_ptr<kite::AssetManager> asset, const Vars* vars) {
    return playMp3(url, std::move(asset), copyOf(vars));
}

std::shared_ptr<MP3Player>
MP3Manager::playAudio(const std::string& url, std::shared_ptr<kite::AssetManager> asset, const Vars* vars) {
    return playAudio(url, std::move(asset), copyOf(vars));
}

// A second pause finds the player no longer running and keeps the first memory.
void MP3Manager::pause(bool pauseAudio) {
    if (_mp3Play && _mp3Play->running()) {
        _mp3PlayResume = _mp3Play;
        _mp3Play->stop();
    }
    if (pauseAudio && _mp3Audio && _mp3Audio->running()) {
        _mp3AudioResume = _mp3Audio;
        _mp3Audio->stop();
    }
}

void MP3Manager::resume() {
    if (_mp3PlayResume) {
        _mp3Play = std::move(_mp3PlayResume);
        _mp3PlayResume.reset();
        auto voice = _mp3Play;
        voice->setChannelName("voice");
        // The record replaces all options, so loops and callbacks are gone; a voice stopped at
        // 1500 ms starts again at 1500.
        voice->play("", nullptr, Vars{{"reset", false}});
    }
    if (_mp3AudioResume) {
        _mp3Audio = std::move(_mp3AudioResume);
        _mp3AudioResume.reset();
        auto audio = _mp3Audio;
        audio->setChannelName("audio");
        // stop() disarmed the completion and loop callbacks; applying the player's own record arms
        // them again.
        audio->play(audio->url(), nullptr, audio->vars());
    }
}

void MP3Manager::stop(bool stopAudio) {
    if (_mp3Play && _mp3Play->running()) {
        auto voice = std::move(_mp3Play);
        _mp3Play.reset();
        voice->stop();
    }
    // No running() test: stopping an idle player still cancels a start waiting for its load, a
    // pending repeat or a delayed completion.
    if (stopAudio && _mp3Audio) {
        auto audio = std::move(_mp3Audio);
        _mp3Audio.reset();
        audio->stop();
    }
}

void MP3Manager::dispose() {
    // After a pause, role and memory can point to the same player; its second stop() finds no
    // channel and does no harm.
    for (auto* role : {&_mp3Play, &_mp3Audio, &_mp3PlayResume, &_mp3AudioResume}) {
        if (auto p = std::move(*role)) {
            role->reset();
            p->stop();
        }
    }
    for (auto& [url, p] : _dicCache)
        p->dispose();
}

void MP3Manager::release(const std::shared_ptr<kite::AssetManager>& asset) {
    // A null asset would otherwise match every player that has no manager yet.
    if (!asset) return;
    std::erase_if(_dicCache, [&](const auto& entry) { return entry.second->asset() == asset; });
    // A running player keeps its role so that the next play on it can still stop the sound.
    for (auto* role : {&_mp3Play, &_mp3Audio})
        if (*role && (*role)->asset() == asset && !(*role)->running()) role->reset();
    for (auto* memory : {&_mp3PlayResume, &_mp3AudioResume})
        if (*memory && (*memory)->asset() == asset) memory->reset();
}

} // namespace velmi
