/*
 * Measures the spoken recordings of every card and reports those whose tone, joining of syllables,
 * loudness or pitch falls outside the limits in Voice.h. checkVoice drives it all: it decodes each
 * card's Chinese and English sound, takes loudness and a pitch track from both, and leaves the
 * English one there. The Chinese one goes on through the pause, pitch movement, neutral syllable
 * and tone checks. Values gathered along the way are compared across recordings only after the
 * loop, since medians, means and spreads need the whole set. The helpers work on two time grids,
 * pitch frames of PitchTrack::HOP seconds and level frames of 10 ms, and an index has to be
 * converted before it crosses from one to the other.
 */
#include "Voice.h"
#include "Loudness.h"
#include "Media.h"
#include "Pitch.h"
#include "Signal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace pkgcheck {

namespace {

// The format must take exactly one double. Text beyond 31 characters is cut off by snprintf, not
// written past the buffer.
std::string number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The plus flag keeps the sign on rises too, so 2 becomes "+2.0 st" and a rise can't be mistaken
// for a bare distance.
std::string st(double value) {
    return number("%+.1f st", value);
}

// The contour described for the report ("212 -> 289 Hz, +5.4 st, ..."), and each way it misses its
// tone's targets.
struct ToneResult {
    std::string line;
    // Stays empty when the contour meets its targets, and also for a tone outside 1 to 4, which
    // has none.
    std::vector<std::string> misses;
};

// The first argument of semitones is the base, so change is positive for a rise, while dip and
// back are both measured upwards from the lowest point and grow with the depth of the valley. The
// limits are spelled out as plain text in the messages here and in checkVoice, so changing a
// constant in Voice.h means changing its message as well.
ToneResult measureTone(int tone, const Contour& c) {
    double change = semitones(c.startHz, c.endHz);
    double dip = semitones(c.minHz, c.startHz), back = semitones(c.minHz, c.endHz);
    ToneResult r{number("%.0f", c.startHz) + " -> " + number("%.0f", c.endHz) + " Hz, " + st(change), {}};
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) r.misses.push_back(what);
    };
    switch (tone) {
    case 1:
        expect(std::abs(change) <= TONE1_MAX_CHANGE,
               "tone 1 changes " + st(change) + " from start to end, more than 2");
        break;
    case 2:
        expect(change >= TONE2_MIN_RISE, "tone 2 rises " + st(change) + ", needs at least +5");
        break;
    case 3:
        // With a start of 200 Hz, a lowest point of 180 and an end of 240, dip is about 1.8 st and
        // back about 5.0 st, so both targets are met. Only this tone looks at the lowest point;
        // the others compare start and end alone.
        r.line += ", dips " + number("%.1f", dip) + " st and comes back " + number("%.1f", back) + " st";
        expect(dip >= TONE3_MIN_DIP,
               "tone 3 dips " + number("%.1f", dip) + " st under its start, needs at least 1.5");
        expect(back >= TONE3_MIN_RETURN,
               "tone 3 comes back " + number("%.1f", back) + " st from its lowest, needs at least 4");
        break;
    case 4:
        // A fall makes change negative, hence the flipped sign: 300 to 200 Hz is -7.02 st and just
        // passes, while any rise fails.
        expect(-change >= TONE4_MIN_FALL, "tone 4 falls " + st(change) + ", needs at least -7");
        break;
    default:
        break;
    }
    return r;
}

// Takes its own copy because nth_element reorders the values. For an even count it returns the
// upper of the two middle ones, so 1, 2, 3, 4 gives 3, and an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The syllables of a pinyin text, and whether each is neutral (written without a tone mark).
std::vector<bool> neutralSyllables(const std::string& py) {
    // Syllables are split at runs of spaces, so "shí tou" gives false, true. Each piece is
    // non-empty and free of spaces, which means singleSyllableTone can't answer -1 here.
    std::vector<bool> out;
    size_t at = 0;
    while ((at = py.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = py.find(' ', at);
        std::string syllable = py.substr(at, end == std::string::npos ? std::string::npos : end - at);
        out.push_back(singleSyllableTone(syllable) == 0);
        // After the last syllable this is npos, from which the next search finds nothing, and the
        // loop ends.
        at = end;
    }
    return out;
}

// The level of a sound in 10 ms frames (dB), each the mean of three frames' power around it.
std::vector<double> frameLevels(const std::vector<float>& samples, long rate) {
    // At 44100 Hz a frame is 441 samples. A rate under 100 would make it 0 and the loop below
    // endless, which is why its condition tests frame first. An incomplete frame at the end is
    // dropped.
    size_t frame = size_t(rate / 100);
    std::vector<double> power;
    for (size_t at = 0; frame && at + frame <= samples.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i)
            sum += double(samples[i]) * double(samples[i]);
        power.push_back(sum / double(frame));
    }
    std::vector<double> db(power.size());
    for (size_t i = 0; i < power.size(); ++i) {
        double sum = 0;
        int n = 0;
        // The first and last frames have a neighbour on one side only, so n counts what was really
        // summed. Averaging power before taking the logarithm smooths out single-frame dips that
        // syllableCuts would otherwise take for a border.
        for (size_t k = i ? i - 1 : 0; k <= std::min(i + 1, power.size() - 1); ++k)
            sum += power[k], ++n;
        db[i] = sum > 0 ? 10 * std::log10(sum / n) : -200;
    }
    return db;
}

// What the pitch does where a voiced stretch starts and inside it: the largest distance of a start from
// where it settles, and the largest step within STEP_SECONDS, with the times they happen at. A stretch
// bridges gaps of up to two frames: the tracker finds no period in a frame that straddles a sudden change
// of pitch, which is what the step rule looks for.
struct Movement {
    double worstOnset = 0, onsetAt = 0;
    double worstStep = 0, stepAt = 0;
    // Counts each start that is more than MAX_ONSET_OFFSET off, while worstOnset keeps just the
    // largest distance.
    int offStarts = 0;
};

// Works in two layers: voiced lists the indices of the frames that have a pitch, and a stretch is
// a run first..last within that list. Positions in voiced and frame numbers in hz are therefore
// different things, and only the latter turn into seconds when multiplied by HOP.
Movement measureMovement(const PitchTrack& track, const std::vector<float>& samples, long rate) {
    Movement m;
    // A gap that falls quiet (30 dB under the loudest 5 ms) is a pause between syllables, never bridged:
    // the tracker's 25 ms window reaches across a short one.
    auto level = [&](double from, double to) {
        size_t a = size_t(std::max(0.0, from) * double(rate)),
               b = std::min(samples.size(), size_t(to * double(rate)));
        size_t w = size_t(rate / 200);
        // Stays at 1e9 when the range is too short for one 5 ms window, so such a range never
        // counts as a pause.
        double lowest = 1e9;
        for (size_t at = a; w && at + w <= b; at += w) {
            double sum = 0;
            for (size_t i = at; i < at + w; ++i)
                sum += double(samples[i]) * double(samples[i]);
            // The floor of 1e-20 turns digital silence into -200 dB instead of minus infinity.
            lowest = std::min(lowest, 10 * std::log10(std::max(sum / double(w), 1e-20)));
        }
        return lowest;
    };
    double loudest = -200;
    for (size_t at = 0, w = size_t(rate / 200); w && at + w <= samples.size(); at += w) {
        double sum = 0;
        for (size_t i = at; i < at + w; ++i)
            sum += double(samples[i]) * double(samples[i]);
        loudest = std::max(loudest, 10 * std::log10(std::max(sum / double(w), 1e-20)));
    }
    auto pauseBetween = [&](long a, long b) {
        // The range runs on to the end of the later frame's 25 ms window, so a quiet moment
        // underneath that window is found as well.
        return level(double(a) * PitchTrack::HOP, double(b) * PitchTrack::HOP + 0.025) < loudest - 30;
    };
    const auto& hz = track.hertz;
    auto frames = [](double seconds) { return long(std::lround(seconds / PitchTrack::HOP)); };
    const long settleFrom = frames(ONSET_SETTLE_FROM), settleTo = frames(ONSET_SETTLE_TO),
               step = frames(STEP_SECONDS), bridge = 2;
    std::vector<long> voiced;
    for (size_t i = 0; i < hz.size(); ++i)
        if (hz[i] > 0) voiced.push_back(long(i));
    for (size_t first = 0; first < voiced.size();) {
        size_t last = first;
        // Indices up to bridge + 1 apart are joined: frames 10 and 13 have two empty ones between
        // them and still belong together, provided no pause lies there. Direct neighbours skip the
        // pause test.
        while (last + 1 < voiced.size() && voiced[last + 1] - voiced[last] <= bridge + 1 &&
               (voiced[last + 1] - voiced[last] == 1 || !pauseBetween(voiced[last], voiced[last + 1])))
            ++last;
        long from = voiced[first], to = voiced[last];
        // Voicing that starts again after a short break of the tracker's (under 30 ms, as inside a glide
        // over a weak consonant) continues the stretch before it rather than starting one.
        bool starts = first == 0 || from - voiced[first - 1] > frames(MIN_UNVOICED_BEFORE_START);
        // The length test keeps from + settleTo inside the track, so the loop over the settled
        // frames can't run past the end of hz. Shorter stretches go without a start check but
        // still have their steps measured below.
        if (starts && to - from >= settleTo) {
            // The start: the first three voiced frames (a single frame off is the tracker's slip).
            std::vector<double> start, settled;
            for (size_t k = first; k <= last && start.size() < 3; ++k)
                start.push_back(hz[size_t(voiced[k])]);
            for (long i = from + settleFrom; i <= from + settleTo; ++i)
                if (hz[size_t(i)] > 0) settled.push_back(hz[size_t(i)]);
            if (!settled.empty()) {
                // Medians on both sides keep one stray frame from deciding. A start at 200 Hz that
                // settles at 240 is about 3.2 st off and counts against a limit of 3.
                double off = std::abs(semitones(median(settled), median(start)));
                if (off > MAX_ONSET_OFFSET) ++m.offStarts;
                if (off > m.worstOnset) m.worstOnset = off, m.onsetAt = double(from) * PitchTrack::HOP;
            }
        }
        for (size_t k = first; k < last; ++k) {
            // The voiced frame STEP_SECONDS on, or the next one after a bridged gap.
            size_t next = k + 1;
            // Walks by distance in frames, not by list position, because a bridged gap makes
            // neighbours in voiced lie further apart. Near the end of the stretch it stops at
            // last, even if that is closer than step.
            while (next < last && voiced[next] - voiced[k] < step)
                ++next;
            long apart = voiced[next] - voiced[k];
            if (apart > step + bridge) continue;
            // Across a bridged gap the frames at its edges are half in the gap: the change is taken from
            // one frame further out on each side, at its rate over STEP_SECONDS.
            size_t before = k, after = next;
            if (apart > step) {
                // Moves outwards only onto a directly adjacent voiced frame of the same stretch;
                // otherwise the edge frame itself is used.
                before = k > first && voiced[k] - voiced[k - 1] == 1 ? k - 1 : k;
                after = next < last && voiced[next + 1] - voiced[next] == 1 ? next + 1 : next;
            }
            // The change is scaled down to one step's worth. With a step of 2 frames, a gap
            // between frames 10 and 13 widened to 9 and 14 spans 5, so a change of 5 st counts as
            // 5 * 2 / 5 = 2 st. The max keeps a pair closer than step, at the end of a stretch,
            // from being scaled up.
            double jump = std::abs(semitones(hz[size_t(voiced[before])], hz[size_t(voiced[after])])) *
                          double(step) / double(std::max(voiced[after] - voiced[before], step));
            if (jump > m.worstStep) m.worstStep = jump, m.stepAt = double(voiced[k]) * PitchTrack::HOP;
        }
        first = last + 1;
    }
    return m;
}

// The frame where the last voiced stretch of at least 50 ms starts (gaps of up to 10 ms bridged), when
// one such stretch comes before it; 0 otherwise.
size_t lastStretchStart(const PitchTrack& track) {
    // Unlike measureMovement this joins stretches by gap length alone, without looking at the
    // level.
    const auto& hz = track.hertz;
    std::vector<size_t> starts;
    for (size_t i = 0; i < hz.size();) {
        if (hz[i] <= 0) {
            ++i;
            continue;
        }
        // end is one past the last voiced frame seen, so trailing unvoiced frames don't add to the
        // length. The scan stops at the third unvoiced frame in a row, and the outer loop resumes
        // from end.
        size_t end = i, gap = 0;
        for (size_t k = i; k < hz.size() && gap <= 2; ++k)
            hz[k] > 0 ? (end = k + 1, gap = 0) : ++gap;
        if (double(end - i) * PitchTrack::HOP >= 0.05) starts.push_back(i);
        i = end;
    }
    // With two stretches the later one can't start at frame 0, so 0 is free to mean that there is
    // no such start.
    return starts.size() >= 2 ? starts.back() : 0;
}

// A card of type 2 with id 17 gives "mp3/2/17_cn.mp3". The path is relative to the assets
// directory and also names the recording in the report.
std::string cardFile(const Card& card, const char* lang) {
    return "mp3/" + std::to_string(card.type) + "/" + std::to_string(card.id) + lang + ".mp3";
}

} // namespace

// Returns frame indices in rising order, at most syllables - 1 of them. A shorter result is how
// the caller learns that the word could not be divided.
std::vector<size_t> syllableCuts(const std::vector<double>& levelsDb, size_t syllables) {
    std::vector<size_t> cuts;
    if (syllables < 2 || levelsDb.empty()) return cuts;
    constexpr size_t REACH = 20, APART = 8;
    double loudest = *std::max_element(levelsDb.begin(), levelsDb.end());
    size_t first = 0, last = levelsDb.size() - 1;
    // Frames more than 25 dB under the loudest are trimmed from both ends, so silence around the
    // word doesn't shift the places where cuts are expected.
    while (first < last && levelsDb[first] < loudest - 25)
        ++first;
    while (last > first && levelsDb[last] < loudest - 25)
        --last;
    // The k-th cut is the deepest dip near where it would lie if the syllables were equally long (within
    // 0.8 of a syllable either side), after the cut before it.
    double span = double(last - first);
    for (size_t k = 1; k < syllables; ++k) {
        double centre = double(first) + span * double(k) / double(syllables),
               reach = 0.8 * span / double(syllables);
        // The lower bound is clamped at 0 before the conversion, as a negative double has no valid
        // size_t value. For two syllables over frames 0 to 60 the centre is 30 and the reach 24,
        // which gives 6, and APART raises it to 8.
        size_t from = std::max<size_t>(first + APART, size_t(std::max(0.0, centre - reach)));
        if (!cuts.empty()) from = std::max(from, cuts.back() + APART);
        // The test on last avoids wrapping below zero. In the example above this gives min(52, 54)
        // = 52, so each outer syllable keeps at least APART frames.
        size_t to = std::min<size_t>(last >= APART ? last - APART : 0, size_t(centre + reach));
        double bestDepth = -1;
        size_t best = 0;
        for (size_t i = from; i <= to && i + 1 < levelsDb.size(); ++i) {
            // Only local minima compete. Equal neighbours are allowed, so a flat valley floor
            // still qualifies.
            if (i == 0 || levelsDb[i] > levelsDb[i - 1] || levelsDb[i] > levelsDb[i + 1]) continue;
            double left = *std::max_element(levelsDb.begin() + long(i >= REACH ? i - REACH : 0),
                                            levelsDb.begin() + long(i + 1));
            double right = *std::max_element(levelsDb.begin() + long(i),
                                             levelsDb.begin() + long(std::min(i + REACH, last) + 1));
            // Depth is taken from the lower of the two peaks within REACH frames: peaks of -5 and
            // -9 dB around a dip at -20 give 11. This way a slope beside one loud peak doesn't
            // pass for a deep valley. Both ranges include the dip itself, so depth is never
            // negative.
            double depth = std::min(left, right) - levelsDb[i];
            if (depth > bestDepth) bestDepth = depth, best = i;
        }
        // Still -1 only when the range held no local minimum. Later cuts depend on this one, so
        // the search ends here.
        if (bestDepth < 0) break;
        cuts.push_back(best);
    }
    return cuts;
}

// Only spaces separate syllables, so two written together count as one. Spaces at either end are
// ignored.
int singleSyllableTone(const std::string& py) {
    auto first = py.find_first_not_of(' '), last = py.find_last_not_of(' ');
    if (first == std::string::npos || py.substr(first, last - first + 1).find(' ') != std::string::npos)
        return -1;
    // Each row holds the marked vowels of one tone, and the row index plus one is the tone. The
    // marks are strings, not chars, because each takes several bytes in UTF-8.
    static const char* const MARKS[4][6] = {{"ā", "ē", "ī", "ō", "ū", "ǖ"},
                                            {"á", "é", "í", "ó", "ú", "ǘ"},
                                            {"ǎ", "ě", "ǐ", "ǒ", "ǔ", "ǚ"},
                                            {"à", "è", "ì", "ò", "ù", "ǜ"}};
    for (int tone = 0; tone < 4; ++tone)
        for (const char* mark : MARKS[tone])
            if (py.find(mark) != std::string::npos) return tone + 1;
    return 0;
}

void checkVoice(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report,
                const std::filesystem::path& tracksFile) {
    nlohmann::json tracks = nlohmann::json::object();
    std::map<int, std::vector<double>> meansByTone;
    std::map<std::string, std::vector<double>> voicedHz, lufs;
    // For each language the level and the file it was found in. An empty file name means nothing
    // is stored yet; the level can't show that, since a new entry starts at 0 and loudness values
    // normally lie below it.
    std::map<std::string, std::pair<double, std::string>> quietest, loudest;
    double longestPause = 0, worstStep = 0, worstOnset = 0, tightestNeutral = 1e9;
    int offStarts = 0;
    std::string longestAt, stepAt, onsetAt, neutralAt;
    for (const Card& card : cards) {
        for (const char* lang : {"_cn", "_en"}) {
            std::string mp3 = cardFile(card, lang), error;
            auto audio = decodeMp3(assets / mp3, &error);
            if (!audio || audio->samples.empty()) continue; // the card files' check reports it
            Loudness loud = measureLoudness(audio->samples, audio->rate);
            lufs[lang].push_back(loud.lufs);
            if (quietest[lang].second.empty() || loud.lufs < quietest[lang].first)
                quietest[lang] = {loud.lufs, mp3};
            if (loudest[lang].second.empty() || loud.lufs > loudest[lang].first)
                loudest[lang] = {loud.lufs, mp3};
            report.expect(loud.truePeakDb < MAX_TRUE_PEAK_DB, mp3,
                          "has a true peak of " + number("%.1f", loud.truePeakDb) + " dBTP, not under -1");
            // This track, made with trackPitch's default settings, serves the medians, the tone
            // contour and the JSON output. The movement checks below make their own with other
            // settings.
            PitchTrack track = trackPitch(audio->samples, audio->rate);
            for (double hz : track.hertz)
                if (hz > 0) voicedHz[lang].push_back(hz);
            // Compared as a string because == on the char pointers would compare addresses.
            if (std::string(lang) == "_en") continue;

            Signal signal(audio->samples, audio->rate);
            double pause = signal.longestPauseMs(PAUSE_DB);
            if (pause > longestPause) longestPause = pause, longestAt = mp3;
            report.expect(pause <= MAX_WORD_PAUSE_MS, mp3,
                          "pauses " + number("%.0f", pause) + " ms inside the word, more than 60");

            // Steps are measured where the tracker is sure of the pitch; starts where breathy voicing
            // (the h of 号 after a vowel) counts as voiced too, so that it does not split a stretch.
            Movement move =
                measureMovement(trackPitch(audio->samples, audio->rate, 3), audio->samples, audio->rate);
            Movement starts = measureMovement(trackPitch(audio->samples, audio->rate, 3, ONSET_APERIODICITY),
                                              audio->samples, audio->rate);
            // Step values stay from the first pass and everything about starts comes from the
            // second, so each rule sees the voicing decision that suits it.
            move.worstOnset = starts.worstOnset, move.onsetAt = starts.onsetAt,
            move.offStarts = starts.offStarts;
            offStarts += move.offStarts;
            if (move.worstStep > worstStep) worstStep = move.worstStep, stepAt = mp3;
            if (move.worstOnset > worstOnset) worstOnset = move.worstOnset, onsetAt = mp3;
            report.expect(move.worstOnset <= MAX_ONSET_OFFSET, mp3,
                          "a voiced stretch starts " + number("%.1f", move.worstOnset) +
                              " st off the pitch it settles on (at " + number("%.2f", move.onsetAt) +
                              " s), more than 3");
            report.expect(move.worstStep <= MAX_STEP, mp3,
                          "the pitch steps " + number("%.1f", move.worstStep) + " st within 10 ms at " +
                              number("%.2f", move.stepAt) + " s inside a voiced stretch, more than 2.5");

            std::vector<bool> neutral = neutralSyllables(card.py);
            // A neutral first syllable has none before it to be compared with, so the search
            // begins at the second. The condition on empty keeps begin() + 1 from passing the end.
            if (std::find(neutral.begin() + (neutral.empty() ? 0 : 1), neutral.end(), true) !=
                neutral.end()) {
                std::vector<double> levels = frameLevels(audio->samples, audio->rate);
                std::vector<size_t> cuts = syllableCuts(levels, neutral.size());
                // A neutral last syllable mostly starts on a voiceless consonant (头 tou, 子 zi, 睛 jing):
                // where the last voiced stretch starts is a surer cut than a dip of the level.
                size_t lastVoiced = lastStretchStart(track);
                // Replaces the last cut only when the full number was found, so it refines a
                // division but never completes one.
                if (neutral.back() && cuts.size() + 1 == neutral.size() && lastVoiced > 0) {
                    // Converts a pitch frame into a 10 ms level frame: at a hop of 5 ms, pitch
                    // frame 90 becomes level frame 45.
                    size_t frame = size_t(double(lastVoiced) * PitchTrack::HOP / 0.01);
                    // The new cut must lie more than 4 frames after the cut before it and more
                    // than 4 before the end. That keeps the cuts in order and leaves each syllable
                    // frames for peak to search.
                    if (frame > (cuts.size() > 1 ? cuts[cuts.size() - 2] : 0) + 4 &&
                        frame + 4 < levels.size())
                        cuts.back() = frame;
                }
                // The result of expect guards the block: peak indexes cuts by syllable and relies
                // on there being one fewer cut than syllables.
                if (report.expect(cuts.size() + 1 == neutral.size(), mp3,
                                  "cannot be cut into its " + std::to_string(neutral.size()) +
                                      " syllables")) {
                    auto peak = [&](size_t k) {
                        size_t from = k ? cuts[k - 1] : 0, to = k < cuts.size() ? cuts[k] : levels.size();
                        return *std::max_element(levels.begin() + long(from), levels.begin() + long(to));
                    };
                    for (size_t k = 1; k < neutral.size(); ++k) {
                        if (!neutral[k]) continue;
                        // Compares the loudest frame of each syllable: -14 dB followed by -19 dB
                        // is a drop of 5, which meets the 3 required. A neutral syllable louder
                        // than the one before gives a negative drop and fails.
                        double drop = peak(k - 1) - peak(k);
                        if (drop < tightestNeutral) tightestNeutral = drop, neutralAt = mp3;
                        report.expect(drop >= NEUTRAL_MIN_DROP_DB, mp3,
                                      "neutral syllable " + std::to_string(k + 1) + " lies only " +
                                          number("%.1f", drop) + " dB under the one before, not 3");
                    }
                }
            }

            int tone = singleSyllableTone(card.py);
            // Stands before the tone test below, so words of several syllables and unmarked ones
            // get their track written too.
            if (!tracksFile.empty()) {
                nlohmann::json hz = nlohmann::json::array();
                for (double v : track.hertz)
                    hz.push_back(std::round(v * 10) / 10);
                tracks[std::to_string(card.id)] = {
                    {"cn", card.cn}, {"py", card.py}, {"hop", PitchTrack::HOP}, {"hz", hz}};
            }
            // Skips words of several syllables (-1) and single unmarked ones (0), as neither has a
            // contour to aim for.
            if (tone < 1) continue;
            auto contour = summarise(track);
            if (!report.expect(bool(contour), mp3, "has no voiced part to measure its tone on")) continue;
            meansByTone[tone].push_back(contour->meanHz);
            ToneResult result = measureTone(tone, *contour);
            std::cout << "tone " << card.id << " " << card.cn << " " << card.py << ": tone " << tone << ", "
                      << result.line << "\n";
            for (const std::string& miss : result.misses)
                report.fail(mp3, miss);
        }
    }
    // Averages in log2, giving the geometric mean that fits a scale of ratios: 200 and 400 Hz
    // average to about 283, not 300. It divides by the number of words, so the tone must have at
    // least one, which the condition below makes sure of.
    auto mean = [&](int tone) {
        double sum = 0;
        for (double hz : meansByTone[tone])
            sum += std::log2(hz);
        return std::exp2(sum / double(meansByTone[tone].size()));
    };
    if (!meansByTone[1].empty() && !meansByTone[3].empty()) {
        double over = semitones(mean(3), mean(1));
        std::cout << "tones: tone 1 words sit " << st(over) << " above tone 3 words\n";
        report.expect(over >= TONE1_OVER_TONE3, "mp3",
                      "tone 1 words sit only " + st(over) + " above tone 3 words, need at least +3");
    }
    if (!voicedHz["_cn"].empty() && !voicedHz["_en"].empty()) {
        // Taken over the voiced frames of all recordings together, so a longer recording weighs
        // more than a short one.
        double cn = median(voicedHz["_cn"]), en = median(voicedHz["_en"]);
        double gap = std::abs(semitones(en, cn));
        std::cout << "voice: median pitch " << number("%.0f", cn) << " Hz in Chinese, " << number("%.0f", en)
                  << " Hz in English, " << number("%.1f", gap) << " st apart; " << offStarts
                  << " voiced stretches start off their pitch (the worst " << number("%.1f", worstOnset)
                  << " st, " << onsetAt << "); the largest step inside one " << number("%.1f", worstStep)
                  << " st in 10 ms (" << stepAt << ")";
        // The name is set only once a neutral syllable has been measured; until then
        // tightestNeutral holds its starting value of 1e9, which must not be printed.
        if (!neutralAt.empty())
            std::cout << "; neutral tones at least " << number("%.1f", tightestNeutral)
                      << " dB under the syllable before (" << neutralAt << ")";
        std::cout << "\n";
        report.expect(gap <= MAX_MEDIAN_GAP, "mp3",
                      "the median pitches of the Chinese and English recordings lie " + number("%.1f", gap) +
                          " st apart, more than 5");
    }
    for (const char* lang : {"_cn", "_en"}) {
        if (lufs[lang].empty()) continue;
        // The distance between the two extremes, so a single outlying recording is enough to fail
        // the language. Their file names are printed to show which ones to look at.
        double spread = loudest[lang].first - quietest[lang].first;
        std::cout << "loudness" << lang << ": " << number("%.1f", quietest[lang].first) << " LUFS ("
                  << quietest[lang].second << ") to " << number("%.1f", loudest[lang].first) << " LUFS ("
                  << loudest[lang].second << "), median " << number("%.1f", median(lufs[lang])) << "\n";
        report.expect(spread <= MAX_LOUDNESS_SPREAD, "mp3",
                      std::string("the ") + (lang[1] == 'c' ? "Chinese" : "English") + " recordings spread " +
                          number("%.1f", spread) + " LU in loudness, more than 2");
    }
    if (!lufs["_cn"].empty() && !lufs["_en"].empty()) {
        double gap = std::abs(median(lufs["_cn"]) - median(lufs["_en"]));
        report.expect(gap <= MAX_MEDIAN_LOUDNESS_GAP, "mp3",
                      "the median loudness of the Chinese and English recordings differs by " +
                          number("%.1f", gap) + " LU, more than 1");
    }
    if (!cards.empty())
        std::cout << "pauses: the longest inside a word is " << number("%.0f", longestPause) << " ms"
                  << (longestAt.empty() ? "" : " (" + longestAt + ")") << "\n";
    if (!tracksFile.empty()) {
        std::ofstream out(tracksFile);
        out << tracks.dump() << "\n";
        // The stream turns false when the file could not be opened, so a bad path ends up as a
        // failure in the report.
        report.expect(bool(out), tracksFile.string(), "cannot be written");
    }
}

} // namespace pkgcheck
