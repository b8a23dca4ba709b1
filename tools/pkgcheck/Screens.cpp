/*
 * Checks the interface packages and pictures against the layout expected of them, once for each
 * stage size. checkScreens loads a package, wraps it in a ScreenCheck and runs the one method that
 * matches the package's name; that method looks up children of the root movie and tests their
 * frame counts, types and positions. A failure goes to the shared Report and skips just the tests
 * that depend on the failed one, so a single run lists as many problems as it can. The splash
 * pictures follow per stage, and the QR picture comes once at the end.
 */
#include "Screens.h"
#include "AnimPackage.h"
#include "Media.h"

#include <cmath>
#include <string>
#include <vector>

namespace pkgcheck {

namespace {

// The boxes are given as x, y, width and height. checkCard compares them directly with the bounds
// of CardBg and CardShade, so they must be measured from the same origin as those symbols.
struct Stage {
    const char* aspect;
    int width, height;
    Box picture; // the card's picture square around the card's origin
    Box cnText, enText;
};

// The aspect text is also the folder name under assets/ui, and the size serves both the safe area
// and the exact size demanded of the splash pictures.
const Stage STAGES[] = {
    {"1920x1080", 1920, 1080, {-340, -447, 654, 654}, {-324, 205, 655, 115}, {-324, 298, 655, 115}},
    {"2048x1536", 2048, 1536, {-386, -520, 750, 750}, {-399, 230, 770, 120}, {-399, 345, 770, 120}},
};

/// The menu's sequences: label and first frame, and the frames where the menu rests.
struct Sequence {
    const char* label;
    int frame;
};
// Frames count from 1. Page 1 has no rightOut and page 5 no leftOut. A rest frame is the last one
// before the next sequence: p1-comeIn runs from 1 to 33, where the menu rests, and p1-leftOut
// starts on 34. Moving a label therefore means moving the matching entry of REST_FRAMES too.
const Sequence SEQUENCES[] = {
    {"p1-comeIn", 1},      {"p1-leftOut", 34},   {"p1-return", 42},  {"p1-centerOut", 75}, {"p2-comeIn", 84},
    {"p2-centerOut", 123}, {"p2-rightOut", 132}, {"p2-return", 140}, {"p2-leftOut", 173},  {"p3-comeIn", 181},
    {"p3-centerOut", 220}, {"p3-rightOut", 229}, {"p3-return", 237}, {"p3-leftOut", 270},  {"p4-comeIn", 278},
    {"p4-centerOut", 317}, {"p4-rightOut", 326}, {"p4-return", 334}, {"p4-leftOut", 367},  {"p5-comeIn", 375},
    {"p5-centerOut", 409}, {"p5-rightOut", 418}, {"p5-return", 426},
};
/// Frames where page k rests after its entries (comeIn, return): the focus highlight shows there.
const int REST_FRAMES[5][2] = {{33, 74}, {122, 172}, {219, 269}, {316, 366}, {408, 453}};
// Equal to the last rest frame of page 5, because p5-return is the final sequence.
constexpr int MENU_FRAMES = 453;
// Three items to a page, so the fifth page holds items 13 and 14. More than 15 would need another
// row in REST_FRAMES.
constexpr int ITEM_COUNT = 14;

// Rounds for messages only; the tests use the exact values, so a box that fails by a fraction can
// print as if it just fitted.
std::string str(double v) {
    return std::to_string(int(std::lround(v)));
}
std::string boxText(const Box& b) {
    return "(" + str(b.x) + ", " + str(b.y) + ") to (" + str(b.right()) + ", " + str(b.bottom()) + ")";
}

// Holds references, not copies: the package, the stage and the report must outlive it.
class ScreenCheck {
public:
    ScreenCheck(const AnimPackage& pkg, const Stage& stage, Report& report) : p(pkg), s(stage), r(report) {}

    /// The root movie named after the package, and the child `name` on its frame 1.
    std::optional<Shown> child(const std::string& name) {
        // Without the root movie there is nothing to search, so this is reported in place of a
        // missing child.
        if (!r.expect(p.isMovie(p.name()), p.where(), "has no root movie \"" + p.name() + "\""))
            return std::nullopt;
        auto shown = p.instance(p.name(), name, 1);
        // The empty result is still returned after the failure is reported, so callers test it
        // before use and need not report it again.
        r.expect(bool(shown), p.where(), "root \"" + p.name() + "\" has no child " + name + " on frame 1");
        return shown;
    }

    // Passing true for autoplay means that the setting is not looked at, not that it must be on. A
    // wrong setting is reported but still returns true, since the symbol is a movie and its other
    // tests make sense.
    bool movie(const Shown& shown, bool autoplay) {
        if (!r.expect(p.isMovie(shown.ref), p.where(), shown.name + " is not a movie")) return false;
        if (!autoplay)
            r.expect(!p.autoplay(shown.ref), p.where(), shown.name + " must have \"autoplay\": false");
        return true;
    }

    /// Interactive elements keep 5% away from every edge, for TV overscan.
    void insideSafeArea(const std::string& what, const Box& b) {
        // On the 1920x1080 stage this runs from 96 to 1824 across and from 54 to 1026 down. Half a
        // unit of slack absorbs rounding, and an empty box fails.
        Box safe{s.width * 0.05, s.height * 0.05, s.width * 0.9, s.height * 0.9};
        r.expect(!b.empty() && b.x >= safe.x - 0.5 && b.y >= safe.y - 0.5 &&
                     b.right() <= safe.right() + 0.5 && b.bottom() <= safe.bottom() + 0.5,
                 p.where(), what + " at " + boxText(b) + " is not inside the 5% safe area");
    }

    void main() {
        r.expect(p.frames("main") == 1, p.where(), "root \"main\" should stand on one frame");
        if (auto bg = child("mcBg"); bg && movie(*bg, false)) {
            r.expect(p.frames(bg->ref) > 10, p.where(),
                     "mcBg has " + std::to_string(p.frames(bg->ref)) + " frames, needs more than 10");
            for (int i = 1; i <= 4; ++i) {
                std::string name = "mc" + std::to_string(i);
                bool everyFrame = false;
                // The list tells which symbols the name stands for, and the flag whether a frame
                // lacks it; both are needed to show that one instance lasts through the whole
                // movie.
                auto refs = p.refsOf(bg->ref, name, &everyFrame);
                if (!r.expect(!refs.empty(), p.where(), "mcBg holds no " + name)) continue;
                r.expect(everyFrame && refs.size() == 1, p.where(),
                         name + " must stay one instance on every frame of mcBg");
                // Position is measured on frame 1 of mcBg only; movement on later frames is not
                // tested.
                if (auto deco = p.instance(bg->ref, name, 1); deco && movie(*deco, false))
                    insideSafeArea(name, p.bounds(*deco));
            }
        }
        if (auto sd = child("mcSd"); sd && movie(*sd, false)) {
            r.expect(p.frames(sd->ref) >= 20, p.where(),
                     "mcSd has " + std::to_string(p.frames(sd->ref)) + " frames, needs 20 or more");
            insideSafeArea("mcSd", p.bounds(*sd));
        }
        // These two need not be movies; their presence and position are all that is tested.
        if (auto ret = child("mcReturn")) insideSafeArea("mcReturn", p.bounds(*ret));
        if (auto play = child("mcPlay")) insideSafeArea("mcPlay", p.bounds(*play));
        // Looked up as a symbol of the package, not as a child of the root, so it need not be
        // placed on the stage.
        r.expect(p.isMovie("TileStar") && p.frames("TileStar") == 2, p.where(),
                 "TileStar needs two frames (empty, full)");
        if (auto icon = child("mcIcon"))
            r.expect(!p.bounds(*icon).empty(), p.where(), "mcIcon has no size to place the QR picture by");
        if (auto menu = child("mcMenu"); menu && movie(*menu, false)) checkMenu(menu->ref);
        checkCard();
    }

    void checkMenu(const std::string& menu) {
        r.expect(p.frames(menu) == MENU_FRAMES, p.where(),
                 "mcMenu has " + std::to_string(p.frames(menu)) + " frames, not " +
                     std::to_string(MENU_FRAMES));
        for (const Sequence& seq : SEQUENCES) {
            // A result of 0 is taken as a missing label, which works because real frames start at
            // 1.
            int at = p.labelFrame(menu, seq.label);
            r.expect(at == seq.frame, p.where(),
                     std::string("mcMenu label ") + seq.label +
                         (at ? " is on frame " + std::to_string(at) : " is missing") + ", expected frame " +
                         std::to_string(seq.frame));
        }
        for (int n = 1; n <= ITEM_COUNT; ++n) {
            std::string name = "mcItem" + std::to_string(n);
            bool everyFrame = false;
            auto refs = p.refsOf(menu, name, &everyFrame);
            if (!r.expect(!refs.empty(), p.where(), "mcMenu holds no " + name)) continue;
            r.expect(everyFrame, p.where(), name + " is missing from some frames of mcMenu");
            r.expect(refs.size() == 1, p.where(),
                     name + " shows more than one symbol, so it would not keep its instance");
            // The result is not needed: a wrong type is reported, and the positions below are
            // tested all the same.
            if (auto item = p.instance(menu, name, 1)) movie(*item, false);
            // Items 1 to 3 give page 1, 4 to 6 page 2, and 14 gives 16 / 3 = 5.
            int page = (n + 2) / 3;
            // Position counts only where the page rests, as items may lie outside the safe area
            // while they slide. A missing instance is skipped here because the test of every frame
            // has already reported it.
            for (int rest : REST_FRAMES[page - 1])
                if (auto item = p.instance(menu, name, rest))
                    insideSafeArea(name + " at rest on frame " + std::to_string(rest), p.bounds(*item));
        }
    }

    // The card frame holds the picture and both text boxes; the overlay lies exactly over the picture.
    void checkCard() {
        if (r.expect(p.isMovie("CardBg"), p.where(), "has no movie CardBg")) {
            // On the 1920x1080 stage the frame must reach at least from (-340, -447) to (331,
            // 413), the outline of the three boxes together.
            Box frame = p.bounds("CardBg");
            for (const Box& b : {s.picture, s.cnText, s.enText})
                r.expect(frame.x <= b.x && frame.y <= b.y && frame.right() >= b.right() &&
                             frame.bottom() >= b.bottom(),
                         p.where(), "CardBg " + boxText(frame) + " does not hold " + boxText(b));
        }
        if (r.expect(p.isMovie("CardShade"), p.where(), "has no movie CardShade")) {
            Box shade = p.bounds("CardShade");
            // Each of the four values may be one unit off, so the right or bottom edge can differ
            // by up to two.
            auto near = [](double a, double b) { return std::abs(a - b) <= 1; };
            r.expect(near(shade.x, s.picture.x) && near(shade.y, s.picture.y) &&
                         near(shade.width, s.picture.width) && near(shade.height, s.picture.height),
                     p.where(),
                     "CardShade covers " + boxText(shade) + ", not the picture " + boxText(s.picture));
        }
    }

    void loading() {
        if (auto pct = child("mcPercent"); pct && movie(*pct, false))
            r.expect(p.frames(pct->ref) == 100, p.where(),
                     "mcPercent has " + std::to_string(p.frames(pct->ref)) + " frames, not 100");
        if (auto txt = child("txtPercent"))
            r.expect(p.type(txt->ref) == "text", p.where(), "txtPercent is not a text symbol");
    }

    void waiting() {
        // A symbol without a "loop" entry counts as looping; a single frame fails even so, as it
        // would show no movement.
        if (auto w = child("mcWaiting"); w && movie(*w, true))
            r.expect(p.frames(w->ref) > 1 && p.symbol(w->ref).value("loop", true), p.where(),
                     "mcWaiting does not loop");
    }

    void dialog() {
        for (const char* name : {"btnYes", "btnNo"})
            if (auto b = child(name)) {
                r.expect(p.type(b->ref) == "image", p.where(), std::string(name) + " is not a picture");
                insideSafeArea(name, p.bounds(*b));
            }
    }

    /// The game box: three picture slots, five two-frame stars (empty, full), the speaker and close buttons.
    void game() {
        for (int k = 1; k <= 3; ++k)
            if (auto slot = child("mcSlot" + std::to_string(k)); slot && movie(*slot, false))
                insideSafeArea(slot->name, p.bounds(*slot));
        // Stars are not held to the safe area, unlike the slots and buttons.
        for (int k = 1; k <= 5; ++k)
            if (auto star = child("mcStar" + std::to_string(k)); star && movie(*star, false))
                r.expect(p.frames(star->ref) == 2, p.where(), star->name + " needs two frames (empty, full)");
        for (const char* name : {"btnSay", "btnClose"})
            if (auto b = child(name)) insideSafeArea(name, p.bounds(*b));
    }

    /// The parents' corner: one row clip per choice, with one frame per value in stored order.
    void corner() {
        // Entry k - 1 belongs to mcOpt k, so mcOpt3 needs three frames. An option that gains a
        // value needs its number changed here and a frame added in both stages' packages.
        const int values[] = {2, 2, 3, 3, 2, 2};
        for (int k = 1; k <= 6; ++k)
            if (auto row = child("mcOpt" + std::to_string(k)); row && movie(*row, false)) {
                r.expect(p.frames(row->ref) == values[k - 1], p.where(),
                         row->name + " has " + std::to_string(p.frames(row->ref)) + " frames, not " +
                             std::to_string(values[k - 1]));
                insideSafeArea(row->name, p.bounds(*row));
            }
        if (auto b = child("btnClose")) insideSafeArea("btnClose", p.bounds(*b));
    }

private:
    const AnimPackage& p;
    const Stage& s;
    Report& r;
};

} // namespace

void checkScreens(const std::filesystem::path& assets, Report& report) {
    for (const Stage& stage : STAGES) {
        std::filesystem::path dir = assets / "ui" / stage.aspect;
        for (const char* name : {"main", "loading", "waiting", "dialog", "game", "corner"}) {
            // A package that does not load is passed over, and the remaining ones are still
            // checked.
            auto pkg = AnimPackage::load(dir / name, report);
            if (!pkg) continue;
            ScreenCheck check(*pkg, stage, report);
            // A std::string, so that the comparisons below match the text and not the pointers.
            std::string n = name;
            if (n == "main") check.main();
            if (n == "loading") check.loading();
            if (n == "waiting") check.waiting();
            if (n == "dialog") check.dialog();
            if (n == "game") check.game();
            if (n == "corner") check.corner();
        }
        for (const char* splash : {"tolvera.png", "logo.png"}) {
            std::string where = std::string("ui/") + stage.aspect + "/" + splash, error;
            auto pic = decodePicture(dir / splash, &error);
            // An empty error text is reported as "missing"; the size is read only once the picture
            // has decoded.
            if (!report.expect(bool(pic), where, error.empty() ? "missing" : error)) continue;
            report.expect(pic->width == stage.width && pic->height == stage.height, where,
                          "is " + std::to_string(pic->width) + " x " + std::to_string(pic->height) +
                              ", not the stage size");
        }
    }
    // Outside the stage loop because both stages share this one picture. It may have any size as
    // long as it is square.
    std::string error;
    auto qr = decodePicture(assets / "ui/qrcode.jpg", &error);
    if (report.expect(bool(qr), "ui/qrcode.jpg", error))
        report.expect(qr->width == qr->height, "ui/qrcode.jpg", "is not square");
}

} // namespace pkgcheck
