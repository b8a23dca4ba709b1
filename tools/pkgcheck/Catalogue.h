#pragma once

#include "Report.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pkgcheck {

/// One card of the catalogue.
struct Card {
    int type = 0;
    int id = 0;
    std::string cn;
    std::string en;
    /// The Chinese word's pinyin with tone marks, syllables apart ("yǎn jing").
    std::string py;
};

/// Number of categories the menu offers, and the sizes the first two categories must have.
inline constexpr int CATEGORY_COUNT = 14;
inline constexpr int CATEGORY_1_SIZE = 32;
inline constexpr int CATEGORY_2_SIZE = 26;

/// Checks assets/card.xml against every rule the card deck relies on (byte-order mark, declaration, root
/// and items, ids T × 100 + k without gaps, grouping, blank lines between groups, category sizes) and the
/// pinyin every item carries, and returns the cards it could read.
std::vector<Card> checkCatalogue(const std::filesystem::path& assets, Report& report);

} // namespace pkgcheck
