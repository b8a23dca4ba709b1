/*
 * Checks the card list in card.xml and returns the cards it could read, reporting what breaks the
 * expected layout. The bytes are read once and used twice: the XML parser gets them for structure
 * and values, and a separate line scan looks for the blank lines the parser does not keep. Items
 * are checked in one pass that carries the current category and the running counts, so their order
 * in the file matters. The category sizes can be judged only after that pass.
 */
#include "Catalogue.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pkgcheck {

namespace {

const char* const WHERE = "card.xml";

// A decimal integer written plainly (no sign, no spaces, no leading zero); -1 otherwise.
int decimal(const char* text) {
    // The limit of six digits keeps std::stoi within the range of int. "0" is accepted, while
    // "007", "+7" and an empty string give -1.
    std::string s = text;
    if (s.empty() || s.size() > 6 || (s.size() > 1 && s[0] == '0')) return -1;
    for (char c : s)
        if (c < '0' || c > '9') return -1;
    return std::stoi(s);
}

std::string cardCount(int n) {
    return std::to_string(n) + (n == 1 ? " card" : " cards");
}

std::string itemName(int line) {
    return "item on line " + std::to_string(line);
}

// pugixml reports byte offsets; the failures name lines.
int lineOf(const std::string& text, std::ptrdiff_t offset) {
    int line = 1;
    for (std::ptrdiff_t i = 0; i < offset && i < std::ptrdiff_t(text.size()); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

void checkDeclaration(const pugi::xml_document& doc, Report& report) {
    // The declaration is a node here only because the file is parsed with parse_declaration.
    pugi::xml_node decl = doc.first_child();
    if (!report.expect(decl.type() == pugi::node_declaration, WHERE,
                       "does not start with an XML declaration"))
        return;
    // A missing attribute reads as an empty string, so it fails the same check as a wrong value.
    report.expect(std::string(decl.attribute("version").value()) == "1.0", WHERE,
                  "declaration version is not 1.0");
    std::string encoding = decl.attribute("encoding").value();
    report.expect(encoding == "utf-8" || encoding == "UTF-8", WHERE, "declaration encoding is not utf-8");
}

// Blank lines separate the groups: the line before each group's first item (but the first) is empty.
void checkBlankLines(const std::string& text, Report& report) {
    std::istringstream in(text);
    std::string line, previous;
    // A lastType of 0 means no item has been seen yet, which exempts the first group.
    int lastType = 0, number = 0;
    while (std::getline(in, line)) {
        ++number;
        auto at = line.find("Type=\"");
        if (line.find("<Item") != std::string::npos && at != std::string::npos) {
            // Skips the six characters of Type=" so that atoi starts at the digits and stops at
            // the closing quote.
            int type = std::atoi(line.c_str() + at + 6);
            // Spaces, tabs and a carriage return still count as blank; the file is read in binary,
            // so lines ending in CRLF keep their \r here.
            if (lastType != 0 && type != lastType && previous.find_first_not_of(" \t\r") != std::string::npos)
                report.fail(WHERE, "no blank line before the group of category " + std::to_string(type) +
                                       " (line " + std::to_string(number) + ")");
            lastType = type;
        }
        previous = line;
    }
}

} // namespace

// A missing file, a missing byte-order mark, broken XML or a wrong root returns an empty list.
// Later failures keep the cards, so a returned list may include cards that were reported.
std::vector<Card> checkCatalogue(const std::filesystem::path& assets, Report& report) {
    std::vector<Card> cards;
    std::ifstream file(assets / "card.xml", std::ios::binary);
    if (!report.expect(bool(file), WHERE, "missing")) return cards;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!report.expect(text.rfind("\xEF\xBB\xBF", 0) == 0, WHERE,
                       "does not begin with a UTF-8 byte-order mark"))
        return cards;

    pugi::xml_document doc;
    // The parser works on its own copy, leaving text intact for the line lookups and the
    // blank-line scan. The default flags drop comments, so these may stand between items without
    // being reported.
    pugi::xml_parse_result parsed = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!parsed) {
        report.fail(WHERE, std::string("not XML: ") + parsed.description() + " at line " +
                               std::to_string(lineOf(text, parsed.offset)));
        return cards;
    }
    checkDeclaration(doc, report);
    pugi::xml_node root = doc.document_element();
    if (!report.expect(std::string(root.name()) == "Card", WHERE, "root element is not Card")) return cards;

    std::map<int, int> counts;
    // closedTypes holds the categories whose group has ended; meeting one again means that it is
    // split.
    std::set<int> ids, closedTypes;
    int currentType = 0;
    for (pugi::xml_node node : root.children()) {
        int line = lineOf(text, node.offset_debug());
        if (node.type() != pugi::node_element) {
            report.fail(WHERE,
                        "Card holds something other than Item elements (line " + std::to_string(line) + ")");
            continue;
        }
        if (std::string(node.name()) != "Item" || node.first_child()) {
            report.fail(WHERE, "Card holds an element that is not an empty Item (line " +
                                   std::to_string(line) + ")");
            continue;
        }
        bool complete = true;
        // The &= does not short-circuit, so an item lacking several attributes gets a failure for
        // each.
        for (const char* name : {"Type", "Id", "CN", "EN"})
            complete &= report.expect(bool(node.attribute(name)), WHERE, itemName(line) + " has no " + name);
        if (!complete) continue;
        // The pinyin is for people and tools; the application does without it, so the card counts.
        bool pinyin = report.expect(bool(node.attribute("PY")), WHERE, itemName(line) + " has no PY");
        Card card{decimal(node.attribute("Type").value()), decimal(node.attribute("Id").value()),
                  node.attribute("CN").value(), node.attribute("EN").value(), node.attribute("PY").value()};
        // An unreadable Type is -1 and fails here too. Skipping the item keeps counts and the
        // group tracking to valid categories.
        if (!report.expect(card.type >= 1 && card.type <= CATEGORY_COUNT, WHERE,
                           itemName(line) + " has Type \"" + node.attribute("Type").value() +
                               "\", not 1 to 14"))
            continue;
        // For types 1, 1, 2, 1 the last item is reported both as split and as out of order; for 1,
        // 3, 2 the last is only out of order.
        if (card.type != currentType) {
            report.expect(!closedTypes.count(card.type), WHERE,
                          "category " + std::to_string(card.type) + " is split into groups (line " +
                              std::to_string(line) + ")");
            report.expect(card.type > currentType, WHERE,
                          "category " + std::to_string(card.type) + " comes after category " +
                              std::to_string(currentType) + " (line " + std::to_string(line) + ")");
            if (currentType) closedTypes.insert(currentType);
            currentType = card.type;
        }
        // Ids are the category times 100 plus the position within it: the third item of category 2
        // must be 203. If 202 is left out, 203 and the ids after it are reported too, since the
        // position counts items present.
        int k = ++counts[card.type];
        report.expect(card.id == card.type * 100 + k, WHERE,
                      itemName(line) + " has Id \"" + node.attribute("Id").value() + "\", expected " +
                          std::to_string(card.type * 100 + k));
        // Unreadable ids are all -1, so they are left out of the duplicate check; the Id check
        // above has already reported them.
        report.expect(card.id < 0 || ids.insert(card.id).second, WHERE,
                      "Id " + std::to_string(card.id) + " appears twice");
        report.expect(!card.cn.empty(), WHERE, itemName(line) + " has an empty CN");
        report.expect(!card.en.empty(), WHERE, itemName(line) + " has an empty EN");
        // An absent PY was reported above and is not reported again as empty; one made only of
        // spaces counts as empty.
        report.expect(!pinyin || card.py.find_first_not_of(' ') != std::string::npos, WHERE,
                      itemName(line) + " has an empty PY");
        cards.push_back(card);
    }
    for (int t = 1; t <= CATEGORY_COUNT; ++t) {
        // Indexing gives 0 for a category that never appeared, so it fails the minimum below.
        int n = counts[t];
        std::string cat = "category " + std::to_string(t);
        report.expect(n >= 3, WHERE, cat + " holds " + cardCount(n) + "; the deck needs at least 3");
        // A hundredth card would break the numbering: in category 1 its id would be 200, which
        // belongs to category 2's hundred.
        report.expect(n <= 99, WHERE, cat + " holds more than 99 cards");
    }
    report.expect(counts[1] == CATEGORY_1_SIZE, WHERE,
                  "category 1 holds " + cardCount(counts[1]) + ", not " + std::to_string(CATEGORY_1_SIZE));
    report.expect(counts[2] == CATEGORY_2_SIZE, WHERE,
                  "category 2 holds " + cardCount(counts[2]) + ", not " + std::to_string(CATEGORY_2_SIZE));
    checkBlankLines(text, report);
    return cards;
}

} // namespace pkgcheck
