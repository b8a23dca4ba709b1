#pragma once

// What the C++20 library of the web build (Emscripten 3.1.6's libc++ 13) lacks and the code uses: std::bit_cast
// and the floating-point std::to_chars and std::from_chars. The web build includes this header in every
// source (CMakeLists.txt); elsewhere it adds nothing. The stand-ins give the same results for what the
// code asks of them: the shortest text that reads back to the same double, and reading a whole number
// text in the C locale (no leading blanks or plus sign, as from_chars).
#if defined(__EMSCRIPTEN__) && defined(__cplusplus)

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
    To to;
    std::memcpy(&to, &from, sizeof(To));
    return to;
}
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000 // floating to_chars came with libc++ 14
inline to_chars_result to_chars(char* first, char* last, double value) {
    char buf[32];
    int n = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        n = std::snprintf(buf, sizeof buf, "%.*g", precision, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, buf, size_t(n));
    return {first + n, errc()};
}
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 20000 // floating from_chars came with libc++ 20
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    if (first == last || !(*first == '-' || *first == '.' || (*first >= '0' && *first <= '9') ||
                           *first == 'i' || *first == 'I' || *first == 'n' || *first == 'N'))
        return {first, errc::invalid_argument};
    if (first + 1 < last && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) { // from_chars reads "0"
        value = 0;
        return {first + 1, errc()};
    }
    std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    if (errno == ERANGE) return {first + (end - text.c_str()), errc::result_out_of_range};
    value = parsed;
    return {first + (end - text.c_str()), errc()};
}
#endif

} // namespace std

#endif
