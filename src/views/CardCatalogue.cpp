/*
 * Finds cards by scanning the root's Item children one after another, with no index kept between
 * calls.
 */
#include "views/CardCatalogue.h"

#include <string>

namespace velmi {

std::vector<pugi::xml_node> CardCatalogue::cardsOf(const pugi::xml_document& card, int type) {
    std::vector<pugi::xml_node> items;
    std::string wanted = std::to_string(type);
    for (pugi::xml_node item : card.document_element().children("Item"))
        if (wanted == item.attribute("Type").value()) items.push_back(item);
    return items;
}

pugi::xml_node CardCatalogue::cardById(const pugi::xml_document& card, int id) {
    // The text must match exactly: an id of 401 finds "401" but not "0401".
    std::string wanted = std::to_string(id);
    for (pugi::xml_node item : card.document_element().children("Item"))
        if (wanted == item.attribute("Id").value()) return item;
    return {};
}

} // namespace velmi
