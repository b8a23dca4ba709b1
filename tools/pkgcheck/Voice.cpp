/*
 * Decodes each card's recording, measures the longest pause inside the word and, for a marked
 * single syllable, compares its pitch contour with the targets of its tone. The tone comes from
 * the pinyin through singleSyllableTone(), and measureTone() turns the contour into a report line
 * and a list of misses. Mean pitches are gathered per tone on the way, so the comparison of tone 1
 * with tone 3 can only run after the loop over the cards.
 */
#include "Voice.h"
#include "Media.h"
#include "Pitch.h"
#include "Signal.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace pkgcheck {

namespace {

std::string number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string st(double value) {
    return number("%+.1f st", value);
}

// The contour described for the report ("212 -> 289 Hz, +5.4 st, ..."), and each way it misses its
// tone's targets.
struct ToneResult {
    std::string line;
    std::vector<std::string> misses;
};

// The lower pitch goes first in `dip` and `back`, so both come out positive. A tone 3 contour from
// 200 Hz down to 180 and up to 230 dips 1.8 st and comes back 4.2 st, which passes both limits.
// The limits are repeated as text in the messages, so changing a constant means changing its
// message too.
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
        r.line += ", dips " + number("%.1f", dip) + " st and comes back " + number("%.1f", back) + " st";
        expect(dip >= TONE3_MIN_DIP,
               "tone 3 dips " + number("%.1f", dip) + " st under its start, needs at least 1.5");
        expect(back >= TONE3_MIN_RETURN,
               "tone 3 comes back " + number("%.1f", back) + " st from its lowest, needs at least 4");
        break;
    case 4:
        expect(-change >= TONE4_MIN_FALL, "tone 4 falls " + st(change) + ", needs at least -7");
        break;
    default:
        break;
    }
    return r;
}

} // namespace

// Syllables count as separate only when a space stands between them; spaces around the text are
// ignored. The marks are matched as whole UTF-8 sequences, so `py` must use precomposed letters.
// The row of the first mark found gives the tone: "mǎ" matches row 2 and returns 3.
int singleSyllableTone(const std::string& py) {
    auto first = py.find_first_not_of(' '), last = py.find_last_not_of(' ');
    if (first == std::string::npos || py.substr(first, last - first + 1).find(' ') != std::string::npos)
        return -1;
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
    double longestPause = 0;
    std::string longestAt;
    for (const Card& card : cards) {
        std::string mp3 = "mp3/" + std::to_string(card.type) + "/" + std::to_string(card.id) + "_cn.mp3",
                    error;
        auto audio = decodeMp3(assets / mp3, &error);
        if (!audio || audio->samples.empty()) continue; // the card files' check reports it
        Signal signal(audio->samples, audio->rate);
        double pause = signal.longestPauseMs(PAUSE_DB);
        if (pause > longestPause) longestPause = pause, longestAt = mp3;
        report.expect(pause <= MAX_WORD_PAUSE_MS, mp3,
                      "pauses " + number("%.0f", pause) + " ms inside the word, more than 60");

        int tone = singleSyllableTone(card.py);
        // Words of several syllables (-1) and unmarked ones (0) have no tone to check, so their
        // pitch is tracked only when the tracks are to be written.
        if (tone < 1 && tracksFile.empty()) continue;
        PitchTrack track = trackPitch(audio->samples, audio->rate);
        if (!tracksFile.empty()) {
            nlohmann::json hz = nlohmann::json::array();
            // Rounds to a tenth of a hertz: 212.34 becomes 212.3.
            for (double v : track.hertz)
                hz.push_back(std::round(v * 10) / 10);
            tracks[std::to_string(card.id)] = {
                {"cn", card.cn}, {"py", card.py}, {"hop", PitchTrack::HOP}, {"hz", hz}};
        }
        if (tone < 1) continue;
        auto contour = summarise(track);
        // A recording without a contour is reported here and stays out of the tone averages.
        if (!report.expect(bool(contour), mp3, "has no voiced part to measure its tone on")) continue;
        meansByTone[tone].push_back(contour->meanHz);
        ToneResult result = measureTone(tone, *contour);
        std::cout << "tone " << card.id << " " << card.cn << " " << card.py << ": tone " << tone << ", "
                  << result.line << "\n";
        for (const std::string& miss : result.misses)
            report.fail(mp3, miss);
    }
    // Averages the logarithms, which gives the geometric mean and suits distances in semitones:
    // 100 and 400 Hz average to 200, not 250. The tone must have at least one entry, or the
    // division is by zero.
    auto mean = [&](int tone) {
        double sum = 0;
        for (double hz : meansByTone[tone])
            sum += std::log2(hz);
        return std::exp2(sum / double(meansByTone[tone].size()));
    };
    // Both groups need a word before their means can be compared; operator[] merely adds an empty
    // list for a tone that never occurred.
    if (!meansByTone[1].empty() && !meansByTone[3].empty()) {
        double over = semitones(mean(3), mean(1));
        std::cout << "tones: tone 1 words sit " << st(over) << " above tone 3 words\n";
        report.expect(over >= TONE1_OVER_TONE3, "mp3",
                      "tone 1 words sit only " + st(over) + " above tone 3 words, need at least +3");
    }
    if (!cards.empty())
        std::cout << "pauses: the longest inside a word is " << number("%.0f", longestPause) << " ms"
                  << (longestAt.empty() ? "" : " (" + longestAt + ")") << "\n";
    if (!tracksFile.empty()) {
        std::ofstream out(tracksFile);
        out << tracks.dump() << "\n";
        // A file that could not be opened leaves the stream failed, so this one test after the
        // write covers that case too.
        report.expect(bool(out), tracksFile.string(), "cannot be written");
    }
}

} // namespace pkgcheck
