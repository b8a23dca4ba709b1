#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kite {

/// Registry of embedded fonts: a name for a font file (and face index in a collection).
///
///     Fonts::registerFont("FontYaHei", installDir / "assets/fonts/FontYaHei.ttf");
///     textField->setFontName(Fonts::lastRegistered());
class Fonts {
public:
    struct Entry {
        std::string name;
        std::filesystem::path file;
        int faceIndex = 0;
    };
    /// Registering a name again replaces its file and moves it to the end of the list.
    static void registerFont(const std::string& name, const std::filesystem::path& file, int faceIndex = 0);
    static const std::vector<Entry>& list();
    /// Name of the last font in the list, or "" when none is registered.
    static std::string lastRegistered();
    /// The entry of that name, or nullptr; valid until the list next changes.
    static const Entry* find(const std::string& name);
    static void clear();
};

} // namespace kite
