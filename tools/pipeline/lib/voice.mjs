// The Chinese voice: espeak-ng speaks each syllable of a word (it is the source of the phonemes), and
// Praat gives every syllable the contour of its tone from tones.mjs and joins them into the word.
import { writeFileSync } from "node:fs";
import { PIPELINE } from "./paths.mjs";
import { run } from "./jobs.mjs";
import { sox } from "./audio.mjs";
import { wordContours, wordTier } from "./tones.mjs";
import { readWav, writeWav } from "./wav.mjs";

/**
 * A female variant of the pinyin voice: its formants suit the child-friendly register the contours lie
 * in. Slow and clear for young children.
 */
const CHINESE = ["-v", "cmn-latn-pinyin+f3", "-s", "95", "-g", "4"];
const TRIM = ["silence", "1", "0.005", "0.3%", "reverse", "silence", "1", "0.005", "0.3%", "reverse"];

/**
 * The voice starts some syllables with a long faint stretch (the closure and weak friction of z in 子) and
 * ends every syllable with one, heard inside a word as a pause. A syllable keeps only ONSET_KEEP seconds of
 * what lies more than EDGE_DB under its loudest 5 ms before its sound proper begins (but the word's first
 * syllable, whose start is not inside the word), and TAIL_KEEP seconds after it ends.
 */
const ONSET_KEEP = 0.025;
const TAIL_KEEP = 0.015;
const EDGE_DB = 20;

function tightenEdges(file, { onset }) {
    const { rate, samples } = readWav(file);
    const frame = Math.round(rate * 0.005);
    const levels = [];
    for (let at = 0; at + frame <= samples.length; at += frame) {
        let sum = 0;
        for (let i = at; i < at + frame; i++) sum += samples[i] * samples[i];
        levels.push(sum / frame);
    }
    const loud = Math.max(...levels) * 10 ** (-EDGE_DB / 10);
    const first = onset ? Math.max(0, levels.findIndex((l) => l >= loud) * frame - Math.round(ONSET_KEEP * rate)) : 0;
    const last = Math.min(samples.length, (levels.findLastIndex((l) => l >= loud) + 1) * frame +
        Math.round(TAIL_KEEP * rate));
    if (first > 0 || last < samples.length) writeWav(file, rate, samples.subarray(first, last));
}

/**
 * What is still heard as a pause inside a word (a faint stretch inside a syllable, as between h and the
 * vowel of 花): every run of 10 ms frames more than GAP_DB under the word's RMS level that lasts longer
 * than MAX_GAP is shortened to MAX_GAP by cutting out its middle, with a short crossfade over the cut.
 */
const GAP_DB = 20;
const MAX_GAP = 0.04;

function closeGaps(file) {
    const { rate, samples } = readWav(file);
    const frame = Math.round(rate * 0.01);
    let total = 0;
    for (const v of samples) total += v * v;
    const quiet = (total / samples.length) * 10 ** (-GAP_DB / 10);
    const frames = [];
    for (let at = 0; at + frame <= samples.length; at += frame) {
        let sum = 0;
        for (let i = at; i < at + frame; i++) sum += samples[i] * samples[i];
        frames.push(sum / frame < quiet);
    }
    const firstLoud = frames.indexOf(false), lastLoud = frames.lastIndexOf(false);
    const keep = Math.round((MAX_GAP * rate) / frame) - 1; // frames of a run that stay
    const cuts = [];
    for (let f = firstLoud; f <= lastLoud; f++) {
        if (!frames[f]) continue;
        let end = f;
        while (end + 1 <= lastLoud && frames[end + 1]) end++;
        const length = end - f + 1;
        if (length > keep) {
            const from = (f + Math.floor(keep / 2)) * frame, to = (end + 1 - Math.ceil(keep / 2)) * frame;
            cuts.push([from, to]);
        }
        f = end;
    }
    if (!cuts.length) return;
    const fade = Math.round(rate * 0.005);
    const out = [];
    let at = 0;
    for (const [from, to] of cuts) {
        for (let i = at; i < from - fade; i++) out.push(samples[i]);
        for (let i = 0; i < fade; i++) {
            const w = (i + 0.5) / fade;
            out.push(Math.round(samples[from - fade + i] * (1 - w) + samples[to - fade + i] * w));
        }
        at = to;
    }
    for (let i = at; i < samples.length; i++) out.push(samples[i]);
    writeWav(file, rate, Int16Array.from(out));
}

/** The loudest 30 ms of a WAV (RMS, dB): the level a syllable is heard at. */
function peakLevelDb(file) {
    const { rate, samples } = readWav(file);
    const frame = Math.round(rate * 0.03), hop = Math.round(rate * 0.005);
    let best = 0;
    for (let at = 0; at + frame <= samples.length; at += hop) {
        let sum = 0;
        for (let i = at; i < at + frame; i++) sum += samples[i] * samples[i];
        best = Math.max(best, sum / frame);
    }
    return 10 * Math.log10(Math.max(best, 1e-9));
}

/** How much quieter a neutral-tone syllable is than the syllable before it (dB, loudest 30 ms of each). */
export const NEUTRAL_DROP_DB = 5;
/** The cross-fade between syllables in praat/contour.praat (seconds). */
const OVERLAP = 0.03;

/**
 * Speaks the pinyin `reading` ("yan3 jing0") of the word whose characters are `chars` into `wavFile`;
 * `work` is the stem of its intermediate files. Returns the syllables' plan (tones after sandhi, contours).
 * Each syllable is spoken alone (so its bounds are known), then all of them are resynthesised on one
 * pitch contour over the whole word (wordTier: glides at the joins, declination, a slow variation seeded
 * by the word) and cross-faded into each other.
 */
export async function speakChinese(reading, chars, wavFile, work) {
    const plan = wordContours(reading.split(/\s+/).filter(Boolean), chars);
    const files = [];
    for (const [i, s] of plan.entries()) {
        const raw = `${work}.s${i}.wav`, trimmed = `${work}.s${i}.trim.wav`;
        await run("espeak-ng", [...CHINESE, "-w", raw, s.syllable]);
        await sox([raw, trimmed, ...TRIM]);
        tightenEdges(trimmed, { onset: i > 0 });
        files.push(trimmed);
    }
    writeFileSync(`${work}.list.txt`, files.join("\n") + "\n");
    const measured = (await run("praat", ["--run", `${PIPELINE}/praat/voiced.praat`, `${work}.list.txt`]))
        .trim().split("\n").map((l) => l.trim().split(/\s+/).map(Number));
    if (measured.length !== plan.length) throw new Error(`${work}: voiced parts of ${measured.length} syllables`);
    const levels = files.map(peakLevelDb);
    let offset = 0;
    const timed = plan.map((s, i) => {
        const [duration, t0, t1] = measured[i];
        const at = offset;
        offset += s.length * duration - OVERLAP;
        const gain = s.tone === 0 && i > 0 ? levels[i - 1] - levels[i] - NEUTRAL_DROP_DB : 0;
        return { ...s, offset: at, from: at + s.length * t0, to: at + s.length * t1, gain };
    });
    const end = offset + OVERLAP;
    const tier = wordTier(timed, end, `${chars.join("")} ${reading}`, OVERLAP);
    writeFileSync(`${work}.tier.txt`, `File type = "ooTextFile"\nObject class = "PitchTier"\n\n0\n${end.toFixed(4)}\n` +
        `${tier.length}\n` + tier.map(([t, hz]) => `${t}\n${hz}`).join("\n") + "\n");
    writeFileSync(`${work}.plan.txt`, timed.map((s, i) =>
        [files[i], s.length, s.offset.toFixed(5), s.gain.toFixed(2)].join(" ")).join("\n") + "\n");
    await run("praat", ["--run", `${PIPELINE}/praat/contour.praat`, `${work}.plan.txt`, `${work}.tier.txt`, wavFile]);
    closeGaps(wavFile);
    return timed;
}
