/*
 * Makes identifiers by hashing a seed text: create() gathers the seed, sha1Hex() digests it and
 * format() cuts the digest into groups. The call counter and the random generator are shared by
 * the whole process without a lock, so create() must not run on two threads at once.
 */
#include "utils/Guid.h"

#include "platform/core/Runtime.h"

#include <array>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <random>

namespace velmi {

namespace {

std::uint64_t callCounter = 0;

// `n` must be 1 to 31, since a shift by 32 is undefined; the callers use 1, 5 and 30.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

std::string Guid::sha1Hex(const std::string& text) {
    std::array<std::uint32_t, 5> h = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::string msg = text;
    std::uint64_t bitLength = static_cast<std::uint64_t>(text.size()) * 8;
    msg.push_back(static_cast<char>(0x80));
    // Leaves 8 bytes of the last block for the bit length. A 3-byte text grows to 4, 56, then 64
    // bytes; a 56-byte text no longer fits and takes two blocks.
    while (msg.size() % 64 != 56)
        msg.push_back('\0');
    for (int i = 7; i >= 0; --i)
        msg.push_back(static_cast<char>((bitLength >> (i * 8)) & 0xff));

    for (size_t block = 0; block < msg.size(); block += 64) {
        std::array<std::uint32_t, 80> w{};
        for (int i = 0; i < 16; ++i) {
            // Read as unsigned, because bytes from 0x80 up would otherwise be sign-extended and
            // spoil the word.
            const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + block + i * 4);
            w[i] =
                (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string out;
    char buf[9];
    for (auto word : h) {
        // The zero padding keeps every word at 8 digits, so the result always has 40 and the
        // offsets in format() hold.
        std::snprintf(buf, sizeof buf, "%08x", word);
        out += buf;
    }
    return out;
}

std::string Guid::format(const std::string& hex) {
    // Digits after the 32nd are dropped; a text shorter than 20 characters makes substr throw
    // std::out_of_range.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20, 12);
}

std::uint64_t Guid::counter() {
    return callCounter;
}

std::string Guid::create() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    static std::mt19937_64 rng{std::random_device{}()};
    double random = std::uniform_real_distribution<double>(0.0, 1.0)(rng) * DBL_MAX;
    char randomText[40];
    std::snprintf(randomText, sizeof randomText, "%.17g", random);
    std::string seed = std::to_string(ms) + kite::Runtime::instance().capabilities().capabilityText +
                       randomText + std::to_string(callCounter);
    // Changes the seed of the next call, even within the same millisecond.
    ++callCounter;
    return format(sha1Hex(seed));
}

} // namespace velmi
