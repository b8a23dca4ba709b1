/*
 * Keeps the font registry in one process-wide list, searched linearly by name.
 */
#include "platform/display/Fonts.h"

#include <algorithm>

namespace kite {

namespace {

std::vector<Fonts::Entry>& entries() {
    // Built on first use, so fonts can be registered during static initialisation in any order.
    static std::vector<Fonts::Entry> list;
    return list;
}

} // namespace

void Fonts::registerFont(const std::string& name, const std::filesystem::path& file, int faceIndex) {
    auto& list = entries();
    std::erase_if(list, [&](const Entry& e) { return e.name == name; });
    list.push_back({name, file, faceIndex});
}

const std::vector<Fonts::Entry>& Fonts::list() {
    // A live view, not a snapshot: later registrations and clear() show through it.
    return entries();
}

std::string Fonts::lastRegistered() {
    return entries().empty() ? std::string() : entries().back().name;
}

const Fonts::Entry* Fonts::find(const std::string& name) {
    for (const Entry& e : entries()) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

void Fonts::clear() {
    entries().clear();
}

} // namespace kite
