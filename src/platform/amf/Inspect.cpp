/*
 * Turns a value or a whole packet into indented text by walking it depth first. Both entry points
 * append to one string through render, which picks a form by type and calls itself, directly or
 * through renderList, for nested values. The depth handed down sets indentation only: the caller
 * has already written the start of the line, and render stops without a newline, so the caller
 * adds the line break. Strings, numbers and dates go through small formatters that keep no state.
 */
#include "platform/amf/Inspect.h"

#include "platform/amf/Array.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/Vector.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kite::amf {

namespace {

// Longer byte arrays are cut here and the rest is only counted: 100 bytes print 64 of them, then
// "... (36 more)".
constexpr std::size_t BYTES_SHOWN = 64;

// Gives the shortest text that reads back as the same double, adding ".0" where it would look like
// an integer: 1 becomes "1.0", while 0.5 and 1e+21 stay as they are. NaN and the infinities are
// handled first because "nan" and "inf" would also get the suffix.
std::string number(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, end);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Works byte by byte. Backslashes in the text are doubled, so a single one in the output always
// starts an escape written here.
std::string quote(const std::string& text) {
    std::string out = "\"";
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        unsigned char c = byte(i);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Keep a well-formed UTF-8 sequence, show any other byte as \xNN.
            std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
            // The length test comes first, so a sequence cut off by the end of the text is
            // rejected before its missing bytes are read.
            bool ok = n != 0 && i + n <= text.size();
            for (std::size_t k = 1; ok && k < n; ++k)
                ok = (byte(i + k) & 0xC0) == 0x80;
            // A second byte under A0 after E0 is an overlong form, and one over 9F after ED is a
            // surrogate; UTF-8 allows neither.
            if (ok && n == 3) ok = !(c == 0xE0 && byte(i + 1) < 0xA0) && !(c == 0xED && byte(i + 1) > 0x9F);
            // Likewise F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to stay
            // within U+10FFFF.
            if (ok && n == 4) ok = !(c == 0xF0 && byte(i + 1) < 0x90) && !(c == 0xF4 && byte(i + 1) > 0x8F);
            if (ok) {
                out.append(text, i, n);
                i += n;
                continue;
            }
            // Only this one byte is consumed, so the bytes after it are examined afresh: C3 28
            // prints as \xc3 followed by "(".
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
        ++i;
    }
    return out + "\"";
}

/// Year, month and day of a day number counted from 1970-01-01 (the proleptic Gregorian calendar), for
/// any day a 64-bit count holds: std::chrono's year stops at 32767, while an AMF date may lie
/// 275,760 years either side of 1970.
struct CivilDate {
    long long year;
    unsigned month, day;
};

// Counts years from 1 March, which puts the leap day last, within eras of 400 years or 146097
// days. Day 0 becomes 719468: era 4, day 135080 of the era, year 369, day 306 of that year, which
// is 1 January 1970.
CivilDate civilFromDays(long long days) {
    days += 719468; // from 0000-03-01
    // Division truncates toward zero, so negative days are shifted first to round down; day -1
    // then falls in era -1 and dayOfEra stays non-negative.
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long dayOfEra = days - era * 146097; // 0 .. 146096
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;        // 0 .. 399
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100); // 0 .. 365
    // Five months from March on last 153 days, so this maps a day to its month without a table:
    // day 306 gives 1532 / 153 = 10, January, whose first day is 1532 / 5 = 306.
    long long mp = (5 * dayOfYear + 2) / 153; // 0 .. 11, from March
    unsigned day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
    unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began the March before, so they belong to the next
    // calendar year.
    long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

/// ISO 8601 as ECMAScript writes it: four digits for the years 0 to 9999, else a sign and six digits.
std::string date(double millis) {
    // Must precede the cast below, which is undefined for NaN, infinities and values too large for
    // the integer. The bound is ECMAScript's own, 100,000,000 days either side of 1970.
    if (!std::isfinite(millis) || std::fabs(millis) > 8.64e15) return "date " + number(millis);
    constexpr long long MS_PER_DAY = 86400000;
    auto ms = static_cast<long long>(std::floor(millis));
    // Rounds down for times before 1970 as well: -1 ms gives day -1 and 86399999 ms within it, so
    // 1969-12-31T23:59:59.999Z.
    long long days = (ms >= 0 ? ms : ms - (MS_PER_DAY - 1)) / MS_PER_DAY;
    long long inDay = ms - days * MS_PER_DAY;
    CivilDate c = civilFromDays(days);
    char year[16];
    if (c.year >= 0 && c.year <= 9999)
        std::snprintf(year, sizeof year, "%04lld", c.year);
    else
        std::snprintf(year, sizeof year, "%c%06lld", c.year < 0 ? '-' : '+', c.year < 0 ? -c.year : c.year);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", year, c.month, c.day,
                  inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000);
    std::string text = buf;
    // The clock text holds whole milliseconds only, so a fractional time is repeated in full: 1.5
    // ends in ".001Z (1.5 ms)".
    if (millis != static_cast<double>(ms)) text += " (" + number(millis) + " ms)";
    return "date " + text;
}

std::string pad(int depth) {
    return std::string(static_cast<std::size_t>(depth) * 2, ' ');
}

// Declared ahead because renderList and render call each other.
void render(std::string& out, const Value& v, int depth);

void renderList(std::string& out, const std::vector<Value>& items, int depth) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += pad(depth + 1) + "[" + std::to_string(i) + "] ";
        render(out, items[i], depth + 1);
        out += '\n';
    }
}

// Keeps the numbers on one line, without indices, unlike renderList. Doubles go through number, so
// 1 in a double vector still reads "1.0".
template <class T> void renderNumbers(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        if constexpr (std::is_floating_point_v<T>)
            out += number(items[i]);
        else
            out += std::to_string(items[i]);
    }
    out += ']';
}

// The trailing space separates the count from the opening bracket that follows: "(3, fixed) [".
std::string counted(std::size_t n, bool fixed) {
    std::string out(1, '(');
    out += std::to_string(n);
    out += fixed ? ", fixed) " : ") ";
    return out;
}

// `depth` is the indentation of the line the value starts on: children go one level deeper, and a
// closing bracket returns to `depth` to line up with that start.
void render(std::string& out, const Value& v, int depth) {
    // Names the enclosing value and does not descend into it; following the reference would lead
    // back here without end.
    if (v.isBackReference() && !v.isNull()) {
        out += "circular reference to the enclosing ";
        out += v.isObject() && !v.className().empty() ? "object " + v.className() : typeName(v.type());
        return;
    }
    switch (v.type()) {
    case Type::Undefined:
        out += "undefined";
        return;
    case Type::Null:
        out += "null";
        return;
    case Type::Boolean:
        out += v.asBool() ? "true" : "false";
        return;
    case Type::Integer:
        out += "int " + std::to_string(v.asInt());
        return;
    case Type::Double:
        out += "double " + number(v.asDouble());
        return;
    case Type::String:
        out += quote(v.asString());
        return;
    case Type::Xml:
        out += "xml " + quote(v.asXml());
        return;
    case Type::XmlDocument:
        out += "xmldocument " + quote(v.asXml());
        return;
    case Type::Date:
        out += date(v.asDate());
        return;
    case Type::ByteArray: {
        const Bytes& b = v.asBytes();
        out += "bytearray (" + std::to_string(b.size()) + ")";
        char buf[4];
        for (std::size_t i = 0; i < b.size() && i < BYTES_SHOWN; ++i) {
            std::snprintf(buf, sizeof buf, " %02x", b[i]);
            out += buf;
        }
        if (b.size() > BYTES_SHOWN) out += " ... (" + std::to_string(b.size() - BYTES_SHOWN) + " more)";
        return;
    }
    case Type::Array: {
        const Array& a = v.asArray();
        out += "array (" + std::to_string(a.dense.size()) + " dense, " +
               std::to_string(a.associative.size()) + " associative) [";
        if (a.dense.empty() && a.associative.empty()) {
            out += ']';
            return;
        }
        out += '\n';
        // Named entries come before the dense ones; their keys are quoted, which tells "0" as a
        // key from [0] as an index.
        for (const auto& [k, item] : a.associative) {
            out += pad(depth + 1) + quote(k) + ": ";
            render(out, item, depth + 1);
            out += '\n';
        }
        renderList(out, a.dense, depth);
        out += pad(depth) + "]";
        return;
    }
    case Type::Object: {
        const Object& o = v.asObject();
        const Traits& t = o.traits();
        out += "object " + (t.className.empty() ? std::string("(anonymous)") : t.className);
        if (t.externalizable) {
            out += " externalizable ";
            // The content continues the object's own line, hence the same depth and no braces.
            render(out, o.content(), depth);
            return;
        }
        if (t.dynamic) out += " dynamic";
        out += " {";
        if (o.sealedValues().empty() && o.dynamicMembers().empty()) {
            out += '}';
            return;
        }
        out += '\n';
        for (std::size_t i = 0; i < o.sealedValues().size(); ++i) {
            // Names and values are paired by index, which relies on the equal lengths that
            // Object's constructors establish.
            out += pad(depth + 1) + t.sealedNames[i] + ": ";
            render(out, o.sealedValues()[i], depth + 1);
            out += '\n';
        }
        // The divider appears only between two non-empty groups; with one group, nothing marks
        // which kind its members are.
        if (!o.sealedValues().empty() && !o.dynamicMembers().empty())
            out += pad(depth + 1) + "-- dynamic --\n";
        for (const auto& [k, item] : o.dynamicMembers()) {
            out += pad(depth + 1) + k + ": ";
            render(out, item, depth + 1);
            out += '\n';
        }
        out += pad(depth) + "}";
        return;
    }
    case Type::IntVector:
        out += "vector<int> " + counted(v.asIntVector().items.size(), v.asIntVector().fixed);
        renderNumbers(out, v.asIntVector().items);
        return;
    case Type::UintVector:
        out += "vector<uint> " + counted(v.asUintVector().items.size(), v.asUintVector().fixed);
        renderNumbers(out, v.asUintVector().items);
        return;
    case Type::DoubleVector:
        out += "vector<double> " + counted(v.asDoubleVector().items.size(), v.asDoubleVector().fixed);
        renderNumbers(out, v.asDoubleVector().items);
        return;
    case Type::ObjectVector: {
        const ObjectVector& ov = v.asObjectVector();
        out += "vector<" + quote(ov.typeName) + "> " + counted(ov.items.size(), ov.fixed) + "[";
        if (ov.items.empty()) {
            out += ']';
            return;
        }
        out += '\n';
        renderList(out, ov.items, depth);
        out += pad(depth) + "]";
        return;
    }
    case Type::Dictionary: {
        const Dictionary& d = v.asDictionary();
        out += "dictionary (" + std::to_string(d.size()) + (d.weakKeys() ? ", weak keys) {" : ") {");
        if (d.empty()) {
            out += '}';
            return;
        }
        out += '\n';
        for (const auto& [k, item] : d) {
            out += pad(depth + 1);
            // Keys may be of any type, so they are rendered like values, and a composite key spans
            // several lines.
            render(out, k, depth + 1);
            out += " => ";
            render(out, item, depth + 1);
            out += '\n';
        }
        out += pad(depth) + "}";
        return;
    }
    }
}

} // namespace

std::string inspect(const Value& value) {
    std::string out;
    render(out, value, 0);
    return out;
}

std::string inspect(const Packet& packet) {
    std::string out = "packet version " + std::to_string(packet.version) + ", " +
                      std::to_string(packet.headers.size()) + " header(s), " +
                      std::to_string(packet.messages.size()) + " message(s)";
    for (const auto& h : packet.headers) {
        out += "\nheader " + quote(h.name) + (h.mustUnderstand ? " (must understand)" : "") + ":\n  ";
        // Depth 1 matches the two spaces just written, so a closing bracket lines up with the
        // start of the value.
        render(out, h.value, 1);
    }
    for (const auto& m : packet.messages) {
        out += "\nmessage " + quote(m.targetUri) + " response " + quote(m.responseUri) + ":\n  ";
        render(out, m.body, 1);
    }
    return out;
}

} // namespace kite::amf
