// Pinyin written with tone marks, from the tone numbers the voice reads.
import { parseSyllable } from "./tones.mjs";

const MARKS = { a: "āáǎà", e: "ēéěè", i: "īíǐì", o: "ōóǒò", u: "ūúǔù", ü: "ǖǘǚǜ" };

/** One syllable with its tone mark: "lv4" → "lǜ", "jing0" → "jing". */
export function markSyllable(syllable) {
    const { base, tone } = parseSyllable(syllable);
    const plain = base.replace(/v/g, "ü");
    if (tone === 0) return plain;
    // The mark goes on a or e, on the o of "ou", else on the last vowel.
    let at = plain.search(/[ae]/);
    if (at < 0) at = plain.indexOf("ou");
    if (at < 0) at = Math.max(...[..."iouü"].map((v) => plain.lastIndexOf(v)));
    if (at < 0) throw new Error(`"${syllable}" has no vowel`);
    return plain.slice(0, at) + MARKS[plain[at]][tone - 1] + plain.slice(at + 1);
}

/** A reading with tone marks, syllables apart: "yan3 jing0" → "yǎn jing". */
export function toneMarked(reading) {
    return reading.split(/\s+/).filter(Boolean).map(markSyllable).join(" ");
}
