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

/** The tone marks of the pinyin line that the parents can show on the cards. */
export const PINYIN_MARKS = "āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜüÜ";

/** The listen-and-find game's title. */
export const GAME = { cn: "找一找", en: "Find it!" };

/** The parents' corner: its title, hint and rows, each with its values in stored order. */
export const CORNER = {
    cn: "家长设置",
    en: "Parents' corner",
    hint: "↑ ↓ 选择 Choose    ← → 更改 Change    返回 Back: 关闭 Close",
    rows: [
        { cn: "卡片拼音", en: "Pinyin on the cards", values: [["关", "Off"], ["开", "On"]] },
        { cn: "先说", en: "Said first", values: [["中文", "Chinese"], ["英文", "English"]] },
        { cn: "自动发音", en: "Cards speak", values: [["随音乐", "With music"], ["总是", "Always"], ["从不", "Never"]] },
        { cn: "画面大小", en: "Picture size", values: [["100%", "100%"], ["95%", "95%"], ["90%", "90%"]] },
        { cn: "退出框先选", en: "Exit box starts on", values: [["是", "Yes"], ["否", "No"]] },
        { cn: "使用数据", en: "Usage data", values: [["开", "On"], ["关", "Off"]] },
    ],
};
