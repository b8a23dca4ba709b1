#include "platform/assets/AssetName.h"

#include <vector>

namespace kite {

// NAME_REGEX, matched the way an ECMAScript engine does, without std::regex (whose backtracking recurses
// once per character of the input and is slow). The pattern is `(name)(.ext)?(?query)?$`:
//   name  a run of characters other than ? / \ , lazily as short as possible;
//   ext   "." and one or more of [A-Za-z0-9_-], greedy;
//   query "?" and then anything but a line break, to the end.
// Whether a match can end its name at a position e depends only on e, so for every e we know at once
// whether the rest of the text from e is "ext? query?" to the end; the match is then the leftmost start s
// whose run of name characters reaches such an e, and its name ends at the first such e.

namespace {

struct Match {
    std::size_t start = 0, end = 0; ///< the name
    std::size_t extStart = 0, extEnd = 0;
    bool hasExt = false;
};

bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isSeparator(char c) {
    return c == '?' || c == '/' || c == '\\';
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

std::optional<Match> match(const std::string& text) {
    const std::size_t n = text.size();
    if (n == 0) return std::nullopt;

    // queryOk[p]: text[p..] is empty or "?" followed by no line break.
    std::vector<char> queryOk(n + 1, 0);
    bool lineBreakAfter = false; // a line break somewhere in text[p+1..]
    queryOk[n] = 1;
    for (std::size_t p = n; p-- > 0;) {
        queryOk[p] = text[p] == '?' && !lineBreakAfter;
        if (isLineBreak(text[p])) lineBreakAfter = true;
    }
    // wordEnd[p]: the end of the run of extension characters that starts at p.
    std::vector<std::size_t> wordEnd(n + 1, n);
    for (std::size_t p = n; p-- > 0;)
        wordEnd[p] = isWord(text[p]) ? wordEnd[p + 1] : p;

    // tailOk[e]: a name ending at e is followed by "ext? query?" to the end; withExt[e]: by an extension.
    std::vector<char> tailOk(n + 1, 0), withExt(n + 1, 0);
    for (std::size_t e = 0; e <= n; ++e) {
        if (e < n && text[e] == '.' && wordEnd[e + 1] > e + 1 && queryOk[wordEnd[e + 1]]) {
            tailOk[e] = withExt[e] = 1;
        } else {
            tailOk[e] = queryOk[e];
        }
    }
    // firstTail[p]: the smallest e >= p with tailOk[e] (n + 1 when there is none).
    std::vector<std::size_t> firstTail(n + 2, n + 1);
    for (std::size_t p = n + 1; p-- > 0;)
        firstTail[p] = tailOk[p] ? p : firstTail[p + 1];

    std::vector<std::size_t> nextSeparator(n + 1, n);
    for (std::size_t p = n; p-- > 0;)
        nextSeparator[p] = isSeparator(text[p]) ? p : nextSeparator[p + 1];
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t separator = nextSeparator[s];
        if (separator == s) continue; // the name needs at least one character
        std::size_t e = firstTail[s + 1];
        if (e > separator) continue;
        Match m{s, e, 0, 0, false};
        if (withExt[e]) m = Match{s, e, e + 1, wordEnd[e + 1], true};
        return m;
    }
    return std::nullopt;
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

} // namespace

std::optional<std::string> getBasenameFromUrl(const std::string& url) {
    const std::string text = decodeSpaces(url);
    auto m = match(text);
    if (!m) return std::nullopt;
    return text.substr(m->start, m->end - m->start);
}

std::optional<std::string> getExtensionFromUrl(const std::string& url) {
    const std::string text = decodeSpaces(url);
    auto m = match(text);
    if (!m || !m->hasExt) return std::nullopt;
    return text.substr(m->extStart, m->extEnd - m->extStart);
}

} // namespace kite
