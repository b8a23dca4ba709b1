// The pitch of Chinese speech: tone sandhi over a word's syllables, then one contour per syllable drawn
// from the table below. The voice's own tone contours are far too narrow for a child to copy, so the
// speech step replaces them with these (see praat/contour.praat).

/** The register: Chao's five levels spread over one octave, level 1 the lowest (Hz). */
export const LOW_HZ = 180;
export const HIGH_HZ = 360;

/** Pitch of a Chao level (1 to 5; fractions lie between the levels). */
export function levelHz(level) {
    return LOW_HZ * (HIGH_HZ / LOW_HZ) ** ((level - 1) / 4);
}

/**
 * The contour of each tone: points (place on the syllable's voiced part from 0 to 1, Chao level), and the
 * factor its length is scaled by. Tone 3 has its full dipping form alone and at the end of a word and its
 * low "half third" before another syllable; tone 4 falls only half way before another tone 4, as in 大象.
 * The neutral tone is short, and its level depends on the tone before it.
 */
export const CONTOURS = {
    1: { points: [[0, 5], [1, 5]] }, //                                          55
    2: { points: [[0, 3], [0.25, 2.8], [1, 5]] }, //                             35
    3: { points: [[0, 2], [0.4, 1], [0.6, 1], [1, 4]] }, //                      214
    "3-half": { points: [[0, 2], [0.6, 1], [1, 1]] }, //                         21
    4: { points: [[0, 5], [1, 1]] }, //                                          51
    "4-half": { points: [[0, 5], [1, 3]] }, //                                   53
    "0-after1": { points: [[0, 2.2], [1, 1.8]], length: 0.6 }, //               2
    "0-after2": { points: [[0, 3], [1, 2.6]], length: 0.6 }, //                 3
    "0-after3": { points: [[0, 4], [1, 3.6]], length: 0.6 }, //                 4
    "0-after4": { points: [[0, 1.5], [1, 1]], length: 0.6 }, //                 1
};

/** Length factor of a syllable with a full tone that is not the word's last: a little quicker. */
export const INNER_LENGTH = 0.85;

/** "yan3" → { base: "yan", tone: 3 }; the neutral tone is 0 (written 0, 5 or without a digit). */
export function parseSyllable(syllable) {
    const m = /^([a-zv]+)([0-5]?)$/.exec(syllable);
    if (!m) throw new Error(`"${syllable}" is not a pinyin syllable with a tone number`);
    const tone = m[2] === "" || m[2] === "5" ? 0 : Number(m[2]);
    return { base: m[1], tone };
}

/**
 * The tones a speaker says for the syllables of one word (`tones`, dictionary tones, 0 for neutral) whose
 * characters are `chars` (when known): a run of third tones turns into second tones but for its last
 * (老鼠 lao2 shu3, 洗手 ...); 一 is yi2 before a fourth tone and yi4 before the others, but stays yi1 at the
 * end of a word and in numbers (十一, 一十); 不 is bu2 before a fourth tone.
 */
export function sandhi(tones, chars = []) {
    const out = [...tones];
    const aligned = chars.length === tones.length;
    for (let i = 0; i + 1 < out.length; i++) {
        if (!aligned) break;
        const next = tones[i + 1];
        if (chars[i] === "一" && tones[i] === 1 && next !== 0 && !isNumeral(chars[i - 1]) && !isNumeral(chars[i + 1]))
            out[i] = next === 4 ? 2 : 4;
        if (chars[i] === "不" && tones[i] === 4 && next === 4) out[i] = 2;
    }
    // Third tones: in a run of them every one but the last becomes a second (展览馆 zhan2 lan2 guan3), the
    // reading of the two-syllable words and of the most common longer ones.
    for (let i = 0; i + 1 < out.length; i++)
        if (tones[i] === 3 && tones[i + 1] === 3) out[i] = 2;
    return out;
}

function isNumeral(ch) {
    return ch !== undefined && "〇一二三四五六七八九十百千万两第".includes(ch);
}

/**
 * What to say for one word: for each syllable the syllable to speak (with the tone after sandhi), the
 * contour's points in Hz and its length factor.
 */
export function wordContours(syllables, chars = []) {
    const parsed = syllables.map(parseSyllable);
    const spoken = sandhi(parsed.map((p) => p.tone), chars);
    return parsed.map((p, i) => {
        const tone = spoken[i];
        const last = i === parsed.length - 1;
        const next = spoken[i + 1];
        let key = String(tone);
        if (tone === 0) key = `0-after${spoken.slice(0, i).filter((t) => t !== 0).at(-1) ?? 1}`;
        else if (tone === 3 && !last) key = "3-half";
        else if (tone === 4 && next === 4) key = "4-half";
        const contour = CONTOURS[key];
        const length = contour.length ?? (last || next === 0 ? 1 : INNER_LENGTH);
        return {
            syllable: `${p.base}${tone === 0 ? 5 : tone}`,
            tone,
            contour: key,
            points: contour.points.map(([place, level]) => [place, Math.round(levelHz(level) * 10) / 10]),
            length,
        };
    });
}
