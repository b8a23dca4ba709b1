/*
 * Checks the SHA-1 digest against known values, its layout as an identifier, and that identifiers
 * made in quick succession differ.
 */
#include "utils/Guid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using velmi::Guid;

TEST(Guid, Sha1TestVectors) {
    // The standard's vectors: one block, two blocks, and the empty message.
    EXPECT_EQ(Guid::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Guid::sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Guid::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Only the first 32 of the 40 digits are used, so the closing 9cd0d89d is dropped.
    EXPECT_EQ(Guid::format(Guid::sha1Hex("abc")), "a9993e36-4706-816a-ba3e-25717850c26c");
}

TEST(Guid, FormCounterAndUniqueness) {
    std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    // The counter is shared by the process, so only its increase is compared.
    auto before = Guid::counter();
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) { // many calls within the same millisecond
        std::string id = Guid::create();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_EQ(Guid::counter(), before + 50);
}
