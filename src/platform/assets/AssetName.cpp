#include "platform/assets/AssetName.h"

#include <locale>
#include <regex>

namespace kite {

namespace {

// One compiled pattern for the process; std::regex is safe to search from several threads at once. The
// classic locale keeps `\w` to ASCII letters, digits and "_" whatever the global locale is.
const std::regex& nameRegex() {
    static const std::regex pattern = [] {
        std::regex r;
        r.imbue(std::locale::classic());
        r.assign(NAME_REGEX, std::regex::ECMAScript);
        return r;
    }();
    return pattern;
}

std::string decodeSpaces(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url.compare(i, 3, "%20") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// The leftmost match of the pattern: group 1 is the name, group 2 the extension.
std::optional<std::smatch> matchName(const std::string& text) {
    std::smatch match;
    if (text.empty() || !std::regex_search(text, match, nameRegex())) return std::nullopt;
    return match;
}

} // namespace

std::optional<std::string> getBasenameFromUrl(const std::string& url) {
    const std::string text = decodeSpaces(url);
    auto match = matchName(text);
    if (!match) return std::nullopt;
    return (*match)[1].str();
}

std::optional<std::string> getExtensionFromUrl(const std::string& url) {
    const std::string text = decodeSpaces(url);
    auto match = matchName(text);
    if (!match || !(*match)[2].matched) return std::nullopt;
    return (*match)[2].str();
}

} // namespace kite
