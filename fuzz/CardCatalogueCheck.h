#pragma once

// What the card-catalogue fuzz target does with one input, shared with the test that replays its seeds
// and the inputs it once failed on: the bytes are parsed as the asset manager parses an XML file, and
// the card deck's lookups run over every category and card id it could ask for. Every item a lookup
// gives must carry the Type or Id asked for. Returns false when a property fails.

#include "views/CardCatalogue.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace velmi::fuzz {

inline bool checkCardCatalogue(std::span<const std::uint8_t> input) {
    pugi::xml_document card;
    if (!card.load_buffer(input.data(), input.size())) return true;
    for (int type = 1; type <= 14; ++type) {
        std::string wanted = std::to_string(type);
        for (pugi::xml_node item : CardCatalogue::cardsOf(card, type)) {
            if (wanted != item.attribute("Type").value()) return false;
            int id = item.attribute("Id").as_int();
            pugi::xml_node byId = CardCatalogue::cardById(card, id);
            if (byId && std::to_string(id) != byId.attribute("Id").value()) return false;
            (void)std::strlen(byId.attribute("CN").value());
            (void)std::strlen(byId.attribute("EN").value());
        }
    }
    return true;
}

} // namespace velmi::fuzz
