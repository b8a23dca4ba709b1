#pragma once

#include "views/UI.h"

#include <array>
#include <memory>

namespace velmi {

/// The parents' corner ("家长设置"), a box opened by holding Menu for two seconds or pressing the sound
/// button long, so that a toddler does not open it by accident. Five rows, each one choice of
/// ParentSettings, saved at once: pinyin on the cards, the language said first, when cards are said by
/// themselves, the picture size for TVs that cut the edges, and the exit box's first focus. Up and Down
/// (or the focus ring's Left/Right at the ends) move between rows, Left and Right change the focused row's
/// value, OK or a tap steps it on (a tap on the value's "‹" steps it back) and a tapped row takes the
/// focus; Back closes the box. Each row is a clip with one frame per value.
///
///     UIDirector::openBox(UIClass::of<ParentUI>());
class ParentUI : public UI {
public:
    static constexpr int ROWS = 5;
    enum Row { PINYIN, FIRST_LANGUAGE, PRONOUNCE, STAGE, EXIT_FOCUS };

    std::vector<std::string> urls() const override { return {appFile("assets/ui/{0}/corner")}; }
    std::string swfName() const override { return "corner"; }
    std::string uiName() const override { return "家长设置"; }

    void bind() override;
    void startup() override;
    void shutdown() override {}
    void onTVLeft() override;
    void onTVRight() override;
    void onTVUp() override;
    void onTVDown() override;
    void onTVBack() override;
    void onTVMenu() override {}

    /// The value index (0-based) that `row` holds now, and how many it has.
    static int valueOf(int row);
    static int valueCount(int row);
    /// Stores value `index` (wrapping) for `row`, saves, applies what shows at once (the stage inset) and
    /// updates the row's clip.
    void setValue(int row, int index);
    /// The row the focus ring is on.
    int focusedRow();

    /// The step a tap at a global point makes on `row`: -1 on the "‹" of its value, else +1.
    int stepAt(int row, double globalX, double globalY) const;
    /// Moves the focus ring to `row`.
    void focusRow(int row);

private:
    void showRow(int row);
    std::array<std::shared_ptr<kite::MovieClip>, ROWS> _rows;
};

} // namespace velmi
