#pragma once

#include "Catalogue.h"
#include "Report.h"

#include <filesystem>
#include <vector>

namespace pkgcheck {

/// Shortest and longest a card's recording may be, in seconds; quieter than SILENT_DB counts as silent.
inline constexpr double MIN_WORD_SECONDS = 0.3;
inline constexpr double MAX_WORD_SECONDS = 4.0;
inline constexpr double SILENT_DB = -45;
/// Every MP3 of the package is encoded at the audio device's rate.
inline constexpr long PACKAGE_RATE = 44100;
/// No sample reaches full scale, peaks stay under MAX_PEAK_DB (dBFS), and every sound but the looping
/// music fades out: its last 10 ms lie at least MIN_END_DROP_DB under its level, its first millisecond at
/// least MIN_START_DROP_DB.
inline constexpr double MAX_PEAK_DB = -1;
inline constexpr double MIN_END_DROP_DB = 18;
inline constexpr double MIN_START_DROP_DB = 6;

/// Every card's picture (square JPEG) and its two recordings (audible, 0.3 to 4 s, clean ends) exist and
/// decode.
void checkCardFiles(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report);

/// Every file under assets/mp3 and assets/jpg belongs to a card: a recording or picture that no card uses
/// (one left behind by a removed card) fails.
void checkUnusedFiles(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report);

/// The sounds of assets/sound: music, effects, the fourteen category names and the exit prompt.
void checkSounds(const std::filesystem::path& assets, Report& report);

/// Prints the range of peaks, endings and starts seen by the checks above, and the clipped samples.
void printLevels();

/// The embedded font provides a glyph for every character of every word and of the texts the screens show.
void checkFont(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report);

} // namespace pkgcheck
