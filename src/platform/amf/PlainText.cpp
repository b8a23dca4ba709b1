/*
 * Walks an AMF value depth first and stops at the first text that is not printable, well-formed
 * UTF-8. findImproperText hands the value to walk, which recurses through containers and passes
 * strings and text keys to improper. That asks isPlainText and builds the escaped, quoted copy
 * only for a failing text. An empty optional means nothing bad was found, so each caller returns
 * as soon as it receives a filled one.
 */
#include "platform/amf/PlainText.h"

#include "platform/amf/Array.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/Vector.h"

#include <cstdint>
#include <cstdio>

namespace kite::amf {

namespace {

/// `text` shown safely: printable ASCII as it is, every other byte as \xNN, at most 64 bytes of it.
std::string escaped(std::string_view text) {
    std::string out;
    // The limit counts input bytes, not output: 64 bytes that all need escaping give 256
    // characters before the dots.
    for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too (\x5c), so a text that literally contains \x41 cannot be
        // mistaken for an escaped byte.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += char(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    if (text.size() > 64) out += "...";
    return out;
}

std::optional<std::string> improper(std::string_view text) {
    if (isPlainText(text)) return std::nullopt;
    return "\"" + escaped(text) + "\"";
}

std::optional<std::string> walk(const Value& v) {
    if (v.isBackReference()) return std::nullopt; // its object is walked where it was written
    switch (v.type()) {
    case Type::String:
        return improper(v.asString());
    case Type::Array: {
        for (const Value& item : v.asArray().dense)
            if (auto bad = walk(item)) return bad;
        for (const auto& [key, item] : v.asArray().associative) {
            if (auto bad = improper(key)) return bad;
            if (auto bad = walk(item)) return bad;
        }
        return std::nullopt;
    }
    case Type::Object: {
        const Object& o = v.asObject();
        for (const Value& item : o.sealedValues())
            if (auto bad = walk(item)) return bad;
        for (const auto& [key, item] : o.dynamicMembers()) {
            if (auto bad = improper(key)) return bad;
            if (auto bad = walk(item)) return bad;
        }
        return std::nullopt;
    }
    case Type::Dictionary:
        // Keys here are values of any type, possibly containers, so they need walk where the text
        // keys above need only improper.
        for (const auto& [key, item] : v.asDictionary()) {
            if (auto bad = walk(key)) return bad;
            if (auto bad = walk(item)) return bad;
        }
        return std::nullopt;
    case Type::ObjectVector:
        for (const Value& item : v.asObjectVector().items)
            if (auto bad = walk(item)) return bad;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

bool isPlainText(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = p[i];
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false; // a continuation byte, an overlong lead (C0, C1) or past F4
        }
        // This must precede the loop, which reads up to p[i + length - 1]; i < n holds here, so
        // the subtraction cannot wrap.
        if (n - i < length) return false;
        // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82, then 0x20AC.
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses longer forms of short code points (E0 80 AF would give 0x2F) and F4 90 80 80,
        // which gives 0x110000. Two-byte forms need no test, as a lead of C2 already gives at
        // least 0x80.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        if (cp >= 0x80 && cp <= 0x9F) return false; // C1 controls
        i += length;
    }
    return true;
}

std::optional<std::string> findImproperText(const Value& value) {
    return walk(value);
}

} // namespace kite::amf
