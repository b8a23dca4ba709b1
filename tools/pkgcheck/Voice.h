#pragma once

#include "Catalogue.h"
#include "Report.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pkgcheck {

/// What a child must hear in the Chinese recordings: the tone of every single-syllable word drawn wide
/// enough to copy, and the syllables of a word joined. Semitones, measured from the start of the syllable.
inline constexpr double TONE1_MAX_CHANGE = 2; ///< tone 1 stays level
inline constexpr double TONE2_MIN_RISE = 5;   ///< tone 2 rises
inline constexpr double TONE3_MIN_DIP = 1.5;  ///< tone 3 dips under its start...
inline constexpr double TONE3_MIN_RETURN = 4; ///< ...and comes back up from its lowest point
inline constexpr double TONE4_MIN_FALL = 7;   ///< tone 4 falls
inline constexpr double TONE1_OVER_TONE3 = 3; ///< tone 1 words sit this far above tone 3 words
/// The longest pause allowed inside a word (ms), and how far under the recording's level a pause lies.
inline constexpr double MAX_WORD_PAUSE_MS = 60;
inline constexpr double PAUSE_DB = 20;

/// The tone of a single syllable written with a tone mark ("mǎ" → 3, "ma" → 0); -1 when `py` holds more
/// than one syllable or is empty.
int singleSyllableTone(const std::string& py);

/// Checks every card's Chinese recording: the pauses inside the word and, for a word of one syllable, its
/// pitch contour against its tone (each contour is printed as a "tone" line). When `tracksFile` is not
/// empty, writes the pitch track of every Chinese recording to it as JSON, for the contact sheets.
void checkVoice(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report,
                const std::filesystem::path& tracksFile);

} // namespace pkgcheck
