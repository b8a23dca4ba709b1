// The texts that the package and the application show, besides the card words: the font must cover
// every one of them, and the drawn art and the spoken prompts use the same wording.

/** The start of the menu's version line; the student number (digits and Latin letters) follows it. */
export const VERSION_LINE = "版本：TOLVERA 1.0.0   学号：";

/** The exit box's question and its two answers, in both languages. */
export const EXIT = {
    cn: "要离开吗？",
    en: "Do you want to leave?",
    yesCn: "是",
    yesEn: "Yes",
    noCn: "否",
    noEn: "No",
};

/** The loading overlay's percentages. */
export const PERCENTS = Array.from({ length: 101 }, (_, i) => `${i}%`);

/** Every printable ASCII character (student numbers, English words) and the no-break space. */
export const LATIN = String.fromCharCode(...Array.from({ length: 95 }, (_, i) => 32 + i)) + "\u00A0";

/** Chinese punctuation that the words and prompts may use. */
export const CJK_PUNCTUATION = "，。？！、：；（）“”";
