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

/// A voiced stretch may start at most this far (semitones) from the pitch it settles on ONSET_SETTLE_FROM
/// to ONSET_SETTLE_TO seconds later, and nowhere inside one may the pitch move more than MAX_STEP within
/// STEP_SECONDS (across a gap of the tracker's of up to 10 ms): the contour covers each syllable from its
/// first period, and syllables glide into each other.
inline constexpr double MAX_ONSET_OFFSET = 3;
inline constexpr double ONSET_SETTLE_FROM = 0.04;
inline constexpr double ONSET_SETTLE_TO = 0.06;
inline constexpr double MAX_STEP = 2.5;
inline constexpr double STEP_SECONDS = 0.01;
/// How aperiodic a frame may be and still count as voiced where the first rule finds where voicing starts
/// (see trackPitch): more than for the tones and the steps (0.35), so that breathy voicing (the h of 号
/// after a vowel) does not split a stretch in two.
inline constexpr double ONSET_APERIODICITY = 0.45;
/// A voiced stretch starts (for the first rule) after at least this much unvoiced sound (seconds).
inline constexpr double MIN_UNVOICED_BEFORE_START = 0.03;
/// The median pitches of the two languages' recordings lie at most this far apart (semitones): one voice.
inline constexpr double MAX_MEDIAN_GAP = 5;
/// Each language's recordings lie within MAX_LOUDNESS_SPREAD (LU) of each other, the two languages'
/// medians within MAX_MEDIAN_LOUDNESS_GAP; every recording's true peak under MAX_TRUE_PEAK_DB (dBTP).
inline constexpr double MAX_LOUDNESS_SPREAD = 2;
inline constexpr double MAX_MEDIAN_LOUDNESS_GAP = 1;
inline constexpr double MAX_TRUE_PEAK_DB = -1;
/// A neutral-tone syllable lies at least this far (dB) under the syllable before it.
inline constexpr double NEUTRAL_MIN_DROP_DB = 3;

/// The places (10 ms frames) where a word of `syllables` syllables is cut into them: for each cut the
/// deepest dip of its level near where it would lie were the syllables equally long (within 0.8 of a
/// syllable), at least 80 ms after
/// the cut before. Fewer cuts when the word holds fewer dips.
std::vector<size_t> syllableCuts(const std::vector<double>& levelsDb, size_t syllables);

/// The tone of a single syllable written with a tone mark ("mǎ" → 3, "ma" → 0); -1 when `py` holds more
/// than one syllable or is empty.
int singleSyllableTone(const std::string& py);

/// Checks every card's recordings: in Chinese the pauses inside the word, how each voiced stretch starts
/// and moves, the neutral tones' level and, for a word of one syllable, its pitch contour against its
/// tone (each contour is printed as a "tone" line); in both languages the loudness and true peak, and the
/// two voices' median pitches (printed as "voice" and "loudness" lines). When `tracksFile` is not
/// empty, writes the pitch track of every Chinese recording to it as JSON, for the contact sheets.
void checkVoice(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report,
                const std::filesystem::path& tracksFile);

} // namespace pkgcheck
