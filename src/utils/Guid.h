#pragma once

#include <cstdint>
#include <string>

namespace velmi {

/// Identifiers of the familiar 8-4-4-4-12 form (36 lower-case hexadecimal characters and dashes) from
/// a SHA-1 digest of the time, a description of the system, a random number and a call counter.
///
///     std::string id = Guid::create();   // e.g. "3f2a9c1e-0b7d-4e21-9a55-c0ffee123456"
class Guid {
public:
    Guid() = delete;
    static std::string create();

    /// SHA-1 (FIPS 180) of the bytes of `text`, as 40 lower-case hexadecimal digits.
    static std::string sha1Hex(const std::string& text);
    /// The first 32 digits of a 40-digit digest, grouped 8-4-4-4-12.
    static std::string format(const std::string& digestHex);
    /// Calls of create() so far in this process.
    static std::uint64_t counter();
};

} // namespace velmi
