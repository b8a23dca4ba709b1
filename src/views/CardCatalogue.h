#pragma once

#include <pugixml.hpp>

#include <vector>

namespace velmi {

/// The lookups the card deck makes in the card catalogue, the XML document "card" of the main screen's
/// asset manager: a root holding one `Item` per card with the attributes `Type`, `Id`, `CN` and `EN`.
/// Attributes are compared as text, the number written in decimal; a document without a root or
/// items gives no cards.
///
///     for (pugi::xml_node item : CardCatalogue::cardsOf(*card, 4)) load(item.attribute("Id").value());
///     std::string cn = CardCatalogue::cardById(*card, 401).attribute("CN").value();
class CardCatalogue {
public:
    CardCatalogue() = delete;

    /// Every item whose `Type` is `type`, in document order.
    static std::vector<pugi::xml_node> cardsOf(const pugi::xml_document& card, int type);
    /// The first item whose `Id` is `id`; an empty node (whose attributes read as "") when none is.
    static pugi::xml_node cardById(const pugi::xml_document& card, int id);
};

} // namespace velmi
