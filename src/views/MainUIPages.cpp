// The main screen's atlas pages: the menu's item pages are freed while a deck is shown and the deck's
// page while the menu is; each is decoded again on a worker when its screen comes back.

#include "views/MainUI.h"

#include "platform/core/EventLoop.h"

#include <algorithm>

namespace velmi {

namespace {

bool menuOnly(const std::string& region) {
    return region.starts_with("main_item") || region.starts_with("main_TileStar") || region == "main_qr_anchor";
}

bool deckOnly(const std::string& region) {
    return region == "main_card_frame" || region == "main_card_shade" || region == "main_play" ||
           region == "main_return";
}

bool named(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

void MainUI::findPages() {
    _menuPages.clear();
    _deckPages.clear();
    const auto& assets = asset();
    if (!assets) return;
    for (const std::string& name : assets->getTextureAtlasNames()) {
        auto atlas = assets->getTextureAtlas(name);
        // The page is the picture of the atlas's own name; a page found under another name stays.
        auto page = assets->getTexture(name);
        if (!atlas || !atlas->texture() || !page || page->source() != atlas->texture()->source()) continue;
        const auto regions = atlas->getNames();
        if (regions.empty()) continue;
        if (std::all_of(regions.begin(), regions.end(), menuOnly))
            _menuPages.push_back(name);
        else if (std::all_of(regions.begin(), regions.end(), deckOnly))
            _deckPages.push_back(name);
    }
}

void MainUI::holdPages(bool menu, bool deck) {
    const auto& assets = asset();
    if (!assets) return;
    std::vector<std::string> keep;
    for (std::string& name : assets->getTextureNames()) {
        if (!menu && named(_menuPages, name)) continue;
        if (!deck && named(_deckPages, name)) continue;
        keep.push_back(std::move(name));
    }
    assets->keepDecoded(keep);
}

void MainUI::startReturn() {
    if (!mcMenu) return;
    mcMenu->setVisible(true);
    startSequence("p" + std::to_string(currentPage) + "-return");
    const auto& assets = asset();
    if (!assets) return;
    auto weak = std::weak_ptr<MainUI>(std::static_pointer_cast<MainUI>(self()));
    const int sequence = _sequences;
    auto goOn = [weak, sequence] {
        auto ui = weak.lock();
        if (ui && ui->mcMenu && ui->_sequences == sequence) ui->mcMenu->play();
    };
    // 0 while whenDecoded is being asked, 1 while the clip waits, 2 once it goes on.
    auto state = std::make_shared<int>(0);
    assets->whenDecoded(_menuPages, [state, goOn] {
        const bool held = *state == 1;
        *state = 2;
        if (held) goOn();
    });
    if (*state == 2) return; // every page is in
    *state = 1;
    mcMenu->stop();
    kite::EventLoop::main().setTimeout(MENU_PAGES_WAIT_MS, [state, goOn] {
        if (*state != 1) return;
        *state = 2;
        goOn(); // drawn before it is in, a page is decoded by the renderer
    });
}

} // namespace velmi
