#pragma once

#include "utils/Vars.h"
#include "views/MP3Player.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kite {
class AssetManager;
}

namespace velmi {

/// A screen's sound channels: effects (any number at once), the voice (a new voice stops the previous
/// one) and the audio (likewise). Holds one MP3Player per URL (compared exactly) for its whole life, so
/// replaying a sound reuses its player. Pauses the voice, and the audio when asked, while the screen is
/// covered, and brings them back afterwards.
///
///     MP3Manager sounds;
///     sounds.playMp3Item("assets/sound/click.mp3", screenAssets);          // an effect
///     sounds.playMp3("assets/mp3/1/101_cn.mp3", deckAssets,                // the voice
///                    Vars{{"completeDelay", 200}, {"completeAction", [&] { ... }}});
///     sounds.pause();  ...  sounds.resume();                               // a box came and went
///
/// The play operations throw std::invalid_argument("url cann't be null") for an empty url; a sound that
/// is missing or cannot start is the player's to report.
class MP3Manager {
public:
    MP3Manager() = default;
    MP3Manager(const MP3Manager&) = delete;
    MP3Manager& operator=(const MP3Manager&) = delete;

    /// Effect channel: plays the cached (or a new) player for `url`; nothing else stops.
    std::shared_ptr<MP3Player> playMp3Item(const std::string& url,
                                           std::shared_ptr<kite::AssetManager> asset = nullptr,
                                           std::optional<Vars> vars = std::nullopt);
    /// Voice channel: stops the voice player if it runs, then plays as an effect; the player becomes the
    /// voice.
    std::shared_ptr<MP3Player> playMp3(const std::string& url,
                                       std::shared_ptr<kite::AssetManager> asset = nullptr,
                                       std::optional<Vars> vars = std::nullopt);
    /// Audio channel: as playMp3, with the audio player.
    std::shared_ptr<MP3Player> playAudio(const std::string& url,
                                         std::shared_ptr<kite::AssetManager> asset = nullptr,
                                         std::optional<Vars> vars = std::nullopt);

    /// The same three with the record by pointer (nullptr: none).
    std::shared_ptr<MP3Player> playMp3Item(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                                           const Vars* vars);
    std::shared_ptr<MP3Player> playMp3(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                                       const Vars* vars);
    std::shared_ptr<MP3Player> playAudio(const std::string& url, std::shared_ptr<kite::AssetManager> asset,
                                         const Vars* vars);

    /// Stops and remembers the voice if it runs, and the audio too when `pauseAudio` is true and it runs.
    void pause(bool pauseAudio = false);
    /// Brings back what pause() remembered: the voice continues where it stopped ({reset: false}, no
    /// callbacks); the audio plays its url again with its own last record.
    void resume();
    /// Stops the voice if it runs and clears it; with `stopAudio`, stops the audio in any state and
    /// clears it. What pause() remembered stays.
    void stop(bool stopAudio = false);
    /// Stops and clears every role, then releases every cached player (MP3Player::dispose()).
    void dispose();

    /// Forgets every player that plays from `asset` (a screen's manager that is being closed): the cached
    /// ones and the roles, so that neither keeps the manager nor its sounds. A player still sounding plays
    /// out and keeps its role until the next play on that role; pause() memories of it are dropped.
    void release(const std::shared_ptr<kite::AssetManager>& asset);

    std::shared_ptr<MP3Player> voice() const { return _mp3Play; }
    std::shared_ptr<MP3Player> audio() const { return _mp3Audio; }
    /// The cached player of `url`, or nullptr.
    std::shared_ptr<MP3Player> player(const std::string& url) const;

private:
    std::shared_ptr<MP3Player> playOn(const std::string& channel, const std::string& url,
                                      std::shared_ptr<kite::AssetManager> asset, std::optional<Vars> vars);

    std::map<std::string, std::shared_ptr<MP3Player>> _dicCache;
    std::shared_ptr<MP3Player> _mp3Play;
    std::shared_ptr<MP3Player> _mp3Audio;
    std::shared_ptr<MP3Player> _mp3PlayResume;
    std::shared_ptr<MP3Player> _mp3AudioResume;
};

} // namespace velmi
