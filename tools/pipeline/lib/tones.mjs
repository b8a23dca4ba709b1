// The pitch of Chinese speech: tone sandhi over a word's syllables, then one contour per syllable drawn
// from the table below. The voice's own tone contours are far too narrow for a child to copy, so the
// speech step replaces them with these (see praat/contour.praat).

/**
 * The register: Chao's five levels from LOW_HZ to HIGH_HZ, level 1 the lowest (Hz): a warm adult woman's
 * range, whose median lies a few semitones over the English voice's.
 */
export const LOW_HZ = 170;
export const HIGH_HZ = 300;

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
    2: { points: [[0, 2.4], [0.25, 2.2], [1, 5]] }, //                           35
    3: { points: [[0, 2], [0.4, 1], [0.6, 1], [1, 4]] }, //                      214
    "3-half": { points: [[0, 2], [0.6, 1], [1, 1]] }, //                         21
    4: { points: [[0, 5], [0.15, 4.8], [1, 1]] }, //                             51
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

/** Where two voiced syllables meet, the pitch glides from one contour to the next over GLIDE_MIN to GLIDE_MAX
 * seconds (longer for a larger interval: GLIDE_PER_SEMITONE each); joins with an unvoiced gap of more than
 * VOICED_GAP seconds have no glide: the pitch turns to the next syllable's from a sixth into the gap
 * until HOLD seconds before its end (or a third into it, if that is later). */
export const GLIDE_MIN = 0.05;
export const GLIDE_MAX = 0.08;
export const GLIDE_PER_SEMITONE = 0.01;
export const VOICED_GAP = 0.05;
const HOLD = 0.03;
/** The fall from a word's first voiced sample to its last (semitones), for words of more than one syllable. */
export const DECLINATION = 1.5;
/** The slow variation: two sines (amplitude in semitones, period in s) and a register offset of up to
 * OFFSET semitones, their phases and offset drawn from the word. */
const WOBBLE = [[0.2, 0.47], [0.12, 0.31]];
const OFFSET = 0.25;
/** The tier is written as points this far apart (s). */
export const TIER_STEP = 0.005;

/** A number from 0 to 1 for each of `count` draws, always the same for the same `seed` text. */
export function seededDraws(seed, count) {
    let h = 2166136261;
    for (const ch of seed) h = Math.imul(h ^ ch.codePointAt(0), 16777619) >>> 0;
    const out = [];
    for (let i = 0; i < count; i++) {
        h = (Math.imul(h, 1103515245) + 12345) >>> 0;
        out.push(((h >>> 8) & 0xffff) / 0x10000);
    }
    return out;
}

const st = (a, b) => 12 * Math.log2(b / a);

/**
 * The pitch of a whole word over time: `syllables` are its plan (from wordContours), each with where it
 * starts in the word (`offset`, the start of its cross-fade with the syllable before, which lasts
 * `overlap`) and its voiced part in word time (`from`, `to`, seconds); `end` is the word's length. The
 * contours lie on their voiced parts. Where two voiced parts meet (gap up to VOICED_GAP) the first
 * contour gives up its end to a glide of GLIDE_MIN to GLIDE_MAX that ends where the cross-fade begins,
 * and the pitch stays on the next syllable's start through the cross-fade (two voices at one pitch mix
 * into one): the shapes stay whole but squeezed. Then a declination over the word and a slow variation
 * drawn from `seed`. Returns points [time, Hz] every TIER_STEP from 0 to `end`.
 */
export function wordTier(syllables, end, seed, overlap = 0.03) {
    const spans = syllables.map((s) => ({ from: s.from, to: s.to }));
    const glides = [];
    const fades = [];
    for (let i = 0; i + 1 < syllables.length; i++) {
        const a = syllables[i], b = syllables[i + 1];
        const gap = b.from - a.to;
        if (gap > VOICED_GAP) continue;
        const jump = Math.abs(st(a.points.at(-1)[1], b.points[0][1]));
        const length = Math.min(GLIDE_MAX, Math.max(GLIDE_MIN, jump * GLIDE_PER_SEMITONE));
        const fade = Math.min(Math.max(b.offset ?? b.from, a.from + (a.to - a.from) / 2), a.to);
        // Each side keeps at least half of its voiced part for its own contour.
        spans[i].to = Math.max(a.from + (a.to - a.from) / 2, fade - length);
        spans[i + 1].from = Math.min(b.to - (b.to - b.from) / 2, Math.max(b.from, fade + overlap));
        fades.push([fade, b.points[0][1]]);
        glides.push(i);
    }
    const keys = [];
    // Across an unvoiced gap the pitch turns early in it, so that voicing the tracker finds late (after an
    // aspirated consonant) already has the next syllable's pitch.
    const gapOf = (i) => Math.max(0, syllables[i + 1].from - syllables[i].to);
    syllables.forEach((s, i) => {
        const { from, to } = spans[i];
        if (i > 0 && !glides.includes(i - 1))
            keys.push([Math.max(syllables[i - 1].to + gapOf(i - 1) / 3, from - HOLD), s.points[0][1]]);
        for (const [place, hz] of s.points) keys.push([from + place * (to - from), hz]);
        if (i + 1 < syllables.length && !glides.includes(i)) keys.push([to + Math.min(HOLD, gapOf(i) / 6), s.points.at(-1)[1]]);
    });
    keys.push(...fades);
    keys.sort((p, q) => p[0] - q[0]);
    const base = (t) => {
        if (t <= keys[0][0]) return keys[0][1];
        for (let k = 1; k < keys.length; k++) {
            if (t <= keys[k][0]) {
                const [t0, h0] = keys[k - 1], [t1, h1] = keys[k];
                const w = t1 > t0 ? (t - t0) / (t1 - t0) : 1;
                return h0 * (h1 / h0) ** w; // straight in semitones
            }
        }
        return keys.at(-1)[1];
    };
    const first = syllables[0].from, last = syllables.at(-1).to;
    const fall = syllables.length > 1 ? DECLINATION : 0;
    const draws = seededDraws(seed, WOBBLE.length + 1);
    const offset = (draws[WOBBLE.length] * 2 - 1) * OFFSET;
    const shift = (t) => {
        const place = Math.min(1, Math.max(0, (t - first) / Math.max(last - first, 1e-3)));
        let v = offset - fall * place;
        WOBBLE.forEach(([amp, period], k) => (v += amp * Math.sin((2 * Math.PI * t) / period + 2 * Math.PI * draws[k])));
        return v;
    };
    const points = [];
    for (let n = 0; n * TIER_STEP <= end + 1e-9; n++) {
        const t = n * TIER_STEP;
        points.push([Math.round(t * 1e4) / 1e4, Math.round(base(t) * 2 ** (shift(t) / 12) * 100) / 100]);
    }
    return points;
}
