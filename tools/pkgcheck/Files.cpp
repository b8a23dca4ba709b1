#include "Files.h"
#include "Media.h"
#include "Signal.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <string>

namespace pkgcheck {

namespace {

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Callers append "FS" to this text to get dBFS. One decimal can hide a near miss: -0.96 prints as
// "-1.0 dB".
std::string db(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", value);
    return text;
}

// The range of the levels the check saw, printed at its end so that a change can be compared.
struct Range {
    // The ends start crossed so that the first value sets both; while low is still above high
    // nothing was added, and text() says "none".
    double low = 1e9, high = -1e9;
    void add(double v) { low = std::min(low, v), high = std::max(high, v); }
    std::string text() const { return low > high ? "none" : db(low) + " to " + db(high); }
};

struct Ranges {
    Range peak, endDrop, startDrop;
    long clipped = 0;
    int clippedFiles = 0;
};

Ranges ranges;

// Decodes an MP3 of the package and checks what every one of them must be; the audio when it decodes.
// `fades` is false for the looping music, whose ends join each other.
std::optional<Audio> checkMp3(const std::filesystem::path& assets, const std::string& path, Report& report,
                              bool fades = true) {
    std::string error;
    auto audio = decodeMp3(assets / path, &error);
    // Only a file that does not decode gives no audio. The later failures are reported and the
    // checks go on, so one run lists all of a file's faults.
    if (!report.expect(bool(audio), path, error)) return std::nullopt;
    report.expect(audio->rate == PACKAGE_RATE, path,
                  "is encoded at " + std::to_string(audio->rate) + " Hz, not 44100");
    report.expect(audio->gapless, path,
                  "has no LAME header with the encoder delay (encode with --abr or -V)");
    // An empty sound has levels of -200 dB, which would spoil the printed ranges, so it leaves
    // before they are updated. The audio is still returned, and the caller's silence rule fails it
    // too.
    if (!report.expect(audio->seconds > 0, path, "holds no sound")) return audio;
    ranges.peak.add(audio->peakDb);
    ranges.clipped += audio->clipped;
    // The comparison adds 1 for a file with clipped samples, however many it has.
    ranges.clippedFiles += audio->clipped > 0;
    report.expect(audio->clipped == 0, path,
                  "has " + std::to_string(audio->clipped) + " samples at full scale");
    report.expect(audio->peakDb < MAX_PEAK_DB, path,
                  "peaks at " + db(audio->peakDb) + "FS, not under -1 dBFS");
    if (fades) {
        // These samples are the first channel only, while the peak and the clipped count above
        // cover all channels.
        Signal signal(audio->samples, audio->rate);
        ranges.endDrop.add(signal.endDropDb());
        ranges.startDrop.add(signal.startDropDb());
        report.expect(signal.endDropDb() >= MIN_END_DROP_DB, path,
                      "ends abruptly: its last 10 ms lie only " + db(signal.endDropDb()) +
                          " under its level, not 18");
        report.expect(signal.startDropDb() >= MIN_START_DROP_DB, path,
                      "starts abruptly: its first millisecond lies only " + db(signal.startDropDb()) +
                          " under its level, not 6");
    }
    return audio;
}

} // namespace

void checkCardFiles(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report) {
    for (const Card& card : cards) {
        std::string type = std::to_string(card.type), id = std::to_string(card.id);
        // Type 1 and id 101 give jpg/1/101.jpg, and below mp3/1/101_cn.mp3 and mp3/1/101_en.mp3.
        std::string jpg = "jpg/" + type + "/" + id + ".jpg", error;
        auto picture = decodePicture(assets / jpg, &error);
        if (report.expect(bool(picture), jpg, error))
            report.expect(picture->width == picture->height, jpg,
                          "is " + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                              ", not square");
        for (const char* lang : {"_cn", "_en"}) {
            std::string mp3 = "mp3/" + type + "/" + id + lang + ".mp3";
            auto audio = checkMp3(assets, mp3, report);
            if (!audio) continue;
            report.expect(audio->seconds >= MIN_WORD_SECONDS && audio->seconds <= MAX_WORD_SECONDS, mp3,
                          "lasts " + seconds(audio->seconds) + ", not 0.3 to 4 s");
            report.expect(audio->rmsDb > SILENT_DB, mp3, "is silent");
        }
    }
}

void checkUnusedFiles(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report) {
    std::set<std::string> used;
    for (const Card& card : cards) {
        std::string type = std::to_string(card.type), id = std::to_string(card.id);
        used.insert("jpg/" + type + "/" + id + ".jpg");
        for (const char* lang : {"_cn", "_en"})
            used.insert("mp3/" + type + "/" + id + lang + ".mp3");
    }
    for (const char* folder : {"mp3", "jpg"}) {
        std::error_code error;
        if (!std::filesystem::is_directory(assets / folder, error)) continue;
        std::set<std::string> unused;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(assets / folder, error)) {
            if (!entry.is_regular_file()) continue;
            std::string path = entry.path().lexically_relative(assets).generic_string();
            if (!used.count(path)) unused.insert(path);
        }
        for (const std::string& path : unused)
            report.fail(path, "is used by no card");
    }
}

void checkSounds(const std::filesystem::path& assets, Report& report) {
    std::vector<std::string> names = {"a_bg", "a_item", "a_button", "a_click", "exit"};
    for (int i = 1; i <= CATEGORY_COUNT; ++i)
        names.push_back("c" + std::to_string(i));
    for (const std::string& name : names) {
        std::string path = "sound/" + name + ".mp3";
        auto audio = checkMp3(assets, path, report, name != "a_bg");
        if (!audio) continue;
        // Sounds may be 10 dB quieter than words: at -50 dB a sound passes the -55 limit, while a
        // card's recording would fail at -45.
        report.expect(audio->rmsDb > SILENT_DB - 10, path, "is silent");
        if (name == "a_bg")
            report.expect(audio->seconds >= 30 && audio->seconds <= 60, path,
                          "lasts " + seconds(audio->seconds) + ", not 30 to 60 s");
    }
}

void printLevels() {
    std::cout << "levels: peaks " << ranges.peak.text() << "FS; endings " << ranges.endDrop.text()
              << " under the level; starts " << ranges.startDrop.text() << " under the level; "
              << ranges.clipped << " samples at full scale in " << ranges.clippedFiles << " files\n";
}

} // namespace pkgcheck
