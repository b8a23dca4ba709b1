// How each Chinese word is read: pinyin with tone numbers for the voice, and the same reading with tone
// marks for the catalogue. A card's `pinyin` column in words.tsv overrides the reading made here.
import { pinyin } from "pinyin-pro";
export { toneMarked } from "./pinyin.mjs";

/**
 * Pinyin with tone numbers ("yan3 jing0"). The converter reads whole words, which settles most polyphonic
 * characters (行, 长, 觉) and many neutral tones (耳朵, 钥匙); what it still gets wrong is fixed here:
 * - a final 子 after another character is the neutral noun suffix (饺子 jiao3 zi0), and so is a final 头
 *   (舌头 she2 tou0, 石头 shi2 tou0);
 * - a word of one character said twice is said with its second syllable neutral (爸爸 ba4 ba0, 星星
 *   xing1 xing0, 泡泡 pao4 pao0);
 * - ü is written v, the spelling the voice reads reliably;
 * - punctuation is dropped.
 * Other neutral tones that the converter misses (眼睛 yan3 jing0) go in the word's pinyin column.
 */
export function toPinyin(word) {
    const syllables = pinyin(word, { toneType: "num", type: "array" }).filter((s) => /[a-zü]/i.test(s));
    const chars = hanChars(word);
    const neutral = (i) => (syllables[i] = syllables[i].replace(/[0-5]$/, "") + "0");
    if (syllables.length === chars.length && chars.length > 1) {
        const last = chars.length - 1;
        if (chars[last] === "子" || chars[last] === "头") neutral(last);
        if (chars.length === 2 && chars[0] === chars[1]) neutral(1);
    }
    return syllables.map((s) => s.replace(/ü/g, "v")).join(" ");
}

/** The Han characters of a word, each of which is one syllable of its reading. */
export function hanChars(word) {
    return [...word].filter((ch) => /\p{Script=Han}/u.test(ch));
}

/** A card's reading with tone numbers: its pinyin column, else the converter's. */
export function cardReading(card) {
    return card.pinyin || toPinyin(card.cn);
}
