/*
 * Runs CardCatalogue lookups on the packaged card.xml: the ids of one category, single cards by
 * id, and the empty results for absent ones. The stored fuzz inputs then each go through the
 * shared lookup check.
 */
#include "../../fuzz/CardCatalogueCheck.h"
#include "support/FuzzInputs.h"

#include "views/CardCatalogue.h"

#include <gtest/gtest.h>

namespace velmi {
namespace {

TEST(CardCatalogue, LookupsOverThePackagedCatalogue) {
    pugi::xml_document card;
    ASSERT_TRUE(card.load_file(VELMI_SOURCE_DIR "/assets/card.xml")) << "with its byte-order mark";
    auto first = CardCatalogue::cardsOf(card, 1);
    ASSERT_EQ(first.size(), 32u);
    // Ids are the category times 100 plus a position from 1, so index 0 is 101 and index 31 is
    // 132.
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(first[k].attribute("Id").as_int(), int(101 + k));
    EXPECT_EQ(std::string(CardCatalogue::cardById(card, 101).attribute("EN").value()), "cat");
    EXPECT_EQ(std::string(CardCatalogue::cardById(card, 210).attribute("EN").value()), "ice cream");
    // No such card or category: an empty node whose attributes read as "".
    EXPECT_TRUE(CardCatalogue::cardsOf(card, 15).empty());
    EXPECT_STREQ(CardCatalogue::cardById(card, 133).attribute("CN").value(), "");
}

TEST(FuzzRegressions, CardCataloguesPassTheLookupCheck) {
    auto files = test::fuzzInputs("card_catalogue", VELMI_FIXTURES "/deck/fuzz-regressions");
    // An empty list would let the loop below pass without checking a thing.
    EXPECT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_TRUE(fuzz::checkCardCatalogue(test::fileBytes(file)));
    }
}

} // namespace
} // namespace velmi
