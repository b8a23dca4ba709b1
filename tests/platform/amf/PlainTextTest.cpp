/*
 * Checks a table of UTF-8 samples against the plain-text test, then that a search through nested
 * AMF values returns the failing string, quoted and with its bad byte escaped.
 */
#include "platform/amf/Array.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Object.h"
#include "platform/amf/PlainText.h"

#include <gtest/gtest.h>

namespace kite::amf {
namespace {

TEST(PlainText, TakesWellFormedUtf8WithoutControlCharacters) {
    struct Case {
        const char* what;
        std::string text;
        bool plain;
    };
    // The NUL case gives its length, 4, since a bare literal would end at the NUL; the literal is
    // split so that the 2 does not join the octal escape.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "S42 student", true},
        {"Chinese", "苹果", true},
        {"four bytes", "\xF0\x9F\x8D\x8E", true},
        {"highest", "\xF4\x8F\xBF\xBF", true},
        {"NUL", std::string("S4\0" "2", 4), false},
        {"newline", "a\nb", false},
        {"DEL", "a\x7F", false},
        {"C1 control", "a\xC2\x85", false},
        {"lone 0xff", "S4\xFF", false},
        {"continuation first", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE8\x8B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isPlainText(c.text), c.plain);
    }
}

TEST(PlainText, FindsTheFirstImproperTextAtAnyDepthAndInKeys) {
    Object reply;
    reply.set("SID", "S42");
    EXPECT_EQ(findImproperText(Value(reply)), std::nullopt);

    // The bad byte lies three levels down, object to array to dictionary value, after an "ok" that
    // must be passed over.
    Array list{Value("ok"), Value(Dictionary{{"k", std::string("v\xFF")}})};
    reply.set("Cards", Value(list));
    EXPECT_EQ(findImproperText(Value(reply)), "\"v\\xff\"");

    Array keyed;
    // The value is a plain number, so only the key can be reported.
    keyed.associative.set(std::string("bad\x01key"), 1);
    EXPECT_EQ(findImproperText(Value(keyed)), "\"bad\\x01key\"");
}

} // namespace
} // namespace kite::amf
