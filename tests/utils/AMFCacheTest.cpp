/*
 * Checks the reply cache: how a key is made from a command and its arguments, that a later record
 * replaces an earlier one, and that records survive a restart through amf.dat. The cache is static
 * state that reads its file on use and writes it on save(), so resetForTests() stands in for a
 * restart. Tests that look at the file's contents go through AppFile or raw text, past the cache
 * itself.
 */
#include "StorageDirs.h"

#include "platform/amf/Amf.h"
#include "utils/AMFCache.h"
#include "utils/AppFile.h"

#include <gtest/gtest.h>

namespace velmi {
namespace {

using kite::amf::Value;
using test::StorageDirs;

class AMFCacheTest : public ::testing::Test {
protected:
    // Reset on both sides: records left from another test must not be found here, nor these later
    // on.
    void SetUp() override { AMFCache::resetForTests(); }
    void TearDown() override { AMFCache::resetForTests(); }

    std::filesystem::path cacheFile() const { return dirs.storage / "amf.dat"; }

    StorageDirs dirs;
};

TEST(AMFCacheKey, CommandThenTheArgumentsTextForms) {
    kite::amf::Object o(kite::amf::Traits{"DV.UI", {"HResult"}});
    o.set("HResult", 0);
    struct Case {
        std::vector<Value> args;
        const char* key;
    };
    // Each argument is turned into text and joined by commas. Whole doubles lose their fraction,
    // so 5.0 gives 5, and blanks stay as they are. Objects carry their class name, so equal fields
    // under another class make another key.
    std::vector<Case> cases = {
        {{"a", 1}, "X_a,1"},
        {{}, "X_"},
        {{" a ", -7}, "X_ a ,-7"}, // connections trim before they ask
        {{5.0, 0.5, 1e21}, "X_5,0.5,1e+21"},
        {{true, nullptr, Value()}, "X_true,null,undefined"},
        {{Value(kite::amf::Array{1, "b"})}, "X_[1,\"b\"]"},
        {{Value(o)}, "X_DV.UI{\"HResult\":0}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AMFCache::cacheKey("X", c.args), c.key);
    // Leaving the arguments out is not the same as an empty list: the key ends in null instead of
    // stopping after the underscore.
    EXPECT_EQ(AMFCache::cacheKey("X"), "X_null");
}

TEST_F(AMFCacheTest, AFreshInstallationHasNothingAndWritesNothing) {
    std::vector<Value> args{"a", 1};
    EXPECT_EQ(AMFCache::getCache("X", args), std::nullopt);
    // A lookup that finds nothing must not create the file.
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

TEST_F(AMFCacheTest, TheLaterRecordUnderAKeyWins) {
    std::vector<Value> args{"a", 1};
    AMFCache::setCache("X", args, AMFData{1, Value("first")});
    AMFCache::setCache("X", args, AMFData{2, Value("second")});
    EXPECT_EQ(AMFCache::getCache("X", args), (AMFData{2, Value("second")}));
    // One differing argument or another command is enough to miss.
    EXPECT_EQ(AMFCache::getCache("X", std::vector<Value>{"a", 2}), std::nullopt);
    EXPECT_EQ(AMFCache::getCache("Y", args), std::nullopt);
}

TEST_F(AMFCacheTest, SavedRecordsComeBackAfterARestart) {
    kite::amf::Object reply(kite::amf::Traits{"DV.ChargeUI", {"HResult", "SID"}});
    reply.set("HResult", 0);
    reply.set("SID", "S42");
    std::vector<Value> args{"uid", 1920};
    AMFCache::setCache("BI.V1Api.Track", args, AMFData{1.7e12, Value(reply)});
    AMFCache::save();
    // Drops the records in memory, so the lookup below can be answered only from the file.
    AMFCache::resetForTests();
    auto hit = AMFCache::getCache("BI.V1Api.Track", args);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Time, 1.7e12);
    EXPECT_EQ(hit->Content.className(), "DV.ChargeUI");
    EXPECT_EQ(hit->Content.get("SID").asString(), "S42");
    // On disk: a dictionary from key to an AMFData object.
    auto stored = AppFile::load(cacheFile());
    ASSERT_TRUE(stored && stored->isDictionary());
    EXPECT_EQ(stored->get("BI.V1Api.Track_uid,1920").className(), "AMFData");
}

TEST_F(AMFCacheTest, ADamagedFileOrAStoredNonRecordGivesNothing) {
    StorageDirs::write(cacheFile(), "damaged");
    EXPECT_EQ(AMFCache::getCache("X", std::vector<Value>{}), std::nullopt);
    EXPECT_EQ(StorageDirs::read(cacheFile()), "damaged"); // not rewritten by a first use

    // Without this the state from the damaged file would still be in use and the new file would
    // not be read.
    AMFCache::resetForTests();
    // "X_" and "Y_" are the keys that an empty argument list gives, so both lookups do meet a
    // stored value. Neither the number nor the plain object is an AMFData record, so both count as
    // missing.
    AppFile::save(cacheFile(), Value(kite::amf::Dictionary{{"X_", 5}, {"Y_", Value(kite::amf::Object{})}}));
    EXPECT_EQ(AMFCache::getCache("X", std::vector<Value>{}), std::nullopt);
    EXPECT_EQ(AMFCache::getCache("Y", std::vector<Value>{}), std::nullopt);
}

} // namespace
} // namespace velmi
