#pragma once

#include <array>
#include <string_view>

namespace velmi {

/// The choices of the parents' corner, kept in the settings dictionary under "parentSettings" as a
/// dictionary of their own (text keys below). Every setter saves the settings file at once; a value
/// missing or of another type reads as its default, and keys this version does not know are kept.
///
///     if (ParentSettings::showPinyin()) ...;
///     ParentSettings::setFirstLanguage(ParentSettings::Language::English);
class ParentSettings {
public:
    ParentSettings() = delete;

    static constexpr std::string_view KEY = "parentSettings";
    static constexpr std::string_view PINYIN = "pinyin";        ///< bool, default false
    static constexpr std::string_view FIRST = "firstLanguage";  ///< "cn" (default) or "en"
    static constexpr std::string_view PRONOUNCE = "autoSpeak";  ///< "music" (default), "always", "never"
    static constexpr std::string_view STAGE = "stagePercent";   ///< 100 (default), 95 or 90
    static constexpr std::string_view EXIT_FOCUS = "exitFocus"; ///< "yes" (default) or "no"
    static constexpr std::string_view USAGE_DATA = "usageData"; ///< bool, default App::USAGE_DATA_DEFAULT()

    enum class Language { Chinese, English };
    /// When a card is said by itself: when the music is on (as the sound button always did), always,
    /// or never (only taps say it).
    enum class Pronounce { WithMusic, Always, Never };

    /// The values of the choices that have more than two, in the order the corner steps through them; the
    /// first is the default.
    static constexpr std::array<Pronounce, 3> PRONOUNCE_CHOICES = {Pronounce::WithMusic, Pronounce::Always,
                                                                   Pronounce::Never};
    static constexpr std::array<int, 3> STAGE_PERCENTS = {100, 95, 90};

    static bool showPinyin();
    static void setShowPinyin(bool show);
    static Language firstLanguage();
    static void setFirstLanguage(Language language);
    static Pronounce pronounce();
    static void setPronounce(Pronounce mode);
    /// The share of the screen the stage fills, in percent: one of STAGE_PERCENTS (another stored value
    /// reads as the first).
    static int stagePercent();
    static void setStagePercent(int percent);
    /// Whether the exit box opens with No focused (Yes by default).
    static bool exitFocusNo();
    static void setExitFocusNo(bool no);
    /// Whether usage data may leave the device: the analytics events, the push registration and the
    /// start-up report's analytics identifier and push token. Until a parent chooses, the package's
    /// default (on unless the descriptor says otherwise). The report itself is sent either way.
    static bool usageData();
    static void setUsageData(bool on);

    /// Whether a card shown or moved to is said without a tap, given the music switch.
    static bool autoPronounce(bool musicOn);
};

} // namespace velmi
