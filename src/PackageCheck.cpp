/*
 * Probes the installed files by opening them and reading a first byte, the catalogue before the
 * main screen's folder, and words the message from the first gap it finds.
 */
#include "PackageCheck.h"

#include <fstream>

namespace velmi {

namespace {

bool readable(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    // peek makes an empty file count as unreadable.
    return in && in.peek() != std::ifstream::traits_type::eof();
}

// A folder with at least one readable file in it.
bool readableFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // The increment with an error code ends the loop on a failure, where ++ would throw.
    // Subfolders are not searched.
    for (; !ec && it != end; it.increment(ec))
        if (readable(it->path())) return true;
    return false;
}

} // namespace

std::string PackageCheck::problem(const std::filesystem::path& installDir, const std::string& aspect) {
    std::string missing;
    if (!readable(installDir / "assets" / "card.xml"))
        missing = "the card catalogue assets/card.xml";
    else if (!readableFolder(installDir / "assets" / "ui" / aspect / "main"))
        missing = "the main screen's package assets/ui/" + aspect + "/main";
    if (missing.empty()) return "";
    // A relative folder becomes absolute, and "/a/bin/../share" shows as "/a/share".
    std::string dir = std::filesystem::absolute(installDir).lexically_normal().string();
    return "no application package in " + dir + ": " + missing +
           " is missing or unreadable (VELMI_INSTALL_DIR names the folder that holds assets/)";
}

} // namespace velmi
