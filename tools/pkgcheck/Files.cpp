#include "Files.h"
#include "Media.h"

#include <cstdio>
#include <optional>
#include <string>

namespace pkgcheck {

namespace {

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Decodes an MP3 of the package and checks what every one of them must be; the audio when it decodes.
std::optional<Audio> checkMp3(const std::filesystem::path& assets, const std::string& path, Report& report) {
    std::string error;
    auto audio = decodeMp3(assets / path, &error);
    if (!report.expect(bool(audio), path, error)) return std::nullopt;
    report.expect(audio->rate == PACKAGE_RATE, path,
                  "is encoded at " + std::to_string(audio->rate) + " Hz, not 44100");
    report.expect(audio->gapless, path,
                  "has no LAME header with the encoder delay (encode with --abr or -V)");
    report.expect(audio->seconds > 0, path, "holds no sound");
    return audio;
}

} // namespace

void checkCardFiles(const std::filesystem::path& assets, const std::vector<Card>& cards, Report& report) {
    for (const Card& card : cards) {
        std::string type = std::to_string(card.type), id = std::to_string(card.id);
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

void checkSounds(const std::filesystem::path& assets, Report& report) {
    std::vector<std::string> names = {"a_bg", "a_item", "a_button", "a_click", "exit"};
    for (int i = 1; i <= CATEGORY_COUNT; ++i)
        names.push_back("c" + std::to_string(i));
    for (const std::string& name : names) {
        std::string path = "sound/" + name + ".mp3";
        auto audio = checkMp3(assets, path, report);
        if (!audio) continue;
        report.expect(audio->rmsDb > SILENT_DB - 10, path, "is silent");
        if (name == "a_bg")
            report.expect(audio->seconds >= 30 && audio->seconds <= 60, path,
                          "lasts " + seconds(audio->seconds) + ", not 30 to 60 s");
    }
}

} // namespace pkgcheck
