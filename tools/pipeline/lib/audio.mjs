// Speech and sound processing shared by the recordings and the effects: espeak-ng speaks, sox trims and
// evens out the loudness, lame encodes. Every file of the package goes through `finish`, so all of them
// share one loudness, one sample rate and one encoding.
import { pinyin } from "pinyin-pro";
import { run } from "./jobs.mjs";

export const RATE = 44100;
// Every sox call runs with -R: sox dithers when it writes 16-bit samples, and only its repeatable mode
// seeds that noise the same way each time, so that the same sources give the same files.

/** Slow and clear for young children; the pitch a little above the voice's default. */
const VOICES = {
    cn: ["-v", "cmn-latn-pinyin", "-s", "95", "-p", "55", "-g", "4"],
    en: ["-v", "en-us", "-s", "110", "-p", "55", "-g", "4"],
};

/** Speech RMS level every recording is brought to, and the peak it must stay under (dBFS). */
export const SPEECH_RMS_DB = -19;
export const PEAK_DB = -1;

/**
 * Pinyin with tone numbers for espeak-ng's pinyin voice. The converter reads whole words, which settles
 * most polyphonic characters (行, 长, 觉); what it still gets wrong is fixed here:
 * - a final 子 after another character is the neutral noun suffix (饺子 jiao3 zi0), which the converter
 *   reads as zi3 in many words;
 * - ü is written v, the spelling the voice reads reliably;
 * - punctuation is dropped.
 */
export function toPinyin(word) {
    const syllables = pinyin(word, { toneType: "num", type: "array" }).filter((s) => /[a-zü]/i.test(s));
    const chars = [...word].filter((ch) => /\p{Script=Han}/u.test(ch));
    if (chars.length > 1 && chars.at(-1) === "子" && syllables.length === chars.length)
        syllables[syllables.length - 1] = "zi0";
    return syllables.map((s) => s.replace(/ü/g, "v")).join(" ");
}

/** Speaks `text` ("cn": pinyin with tone numbers; "en": English) into a WAV file. */
export async function speak(lang, text, wavFile) {
    await run("espeak-ng", [...VOICES[lang], "-w", wavFile, text]);
}

async function levels(file) {
    // `stats` reports on standard error.
    const report = await run("sh", ["-c", `sox "${file}" -n stats 2>&1`]);
    const value = (name) => Number(report.match(new RegExp(`${name}\\s+(-?[0-9.]+|-inf)`))?.[1] ?? NaN);
    return { rms: value("RMS lev dB"), peak: value("Pk lev dB"), length: value("Length s") };
}

/**
 * Brings a mono WAV to the package's form: silence trimmed at both ends (when `trim`), 44.1 kHz, the RMS
 * level at `rmsDb` unless the peak would pass PEAK_DB, then an ABR MP3. ABR (unlike a low constant bitrate)
 * writes the LAME header that tells decoders the encoder's delay and padding, so the decoded length is the
 * source's. Returns the final length in seconds.
 */
export async function finish(wavIn, mp3Out, work, { trim = true, rmsDb = SPEECH_RMS_DB, kbps = 48 } = {}) {
    const trimmed = `${work}.trim.wav`;
    const trimArgs = trim ? ["silence", "1", "0.005", "0.3%", "reverse", "silence", "1", "0.005", "0.3%", "reverse"] : [];
    await run("sox", ["-R", wavIn, "-c", "1", "-b", "16", trimmed, ...trimArgs, "rate", "-v", String(RATE)]);
    const { rms, peak } = await levels(trimmed);
    if (!Number.isFinite(rms)) throw new Error(`${wavIn} is silent`);
    const gain = Math.min(rmsDb - rms, PEAK_DB - peak);
    const levelled = `${work}.level.wav`;
    await run("sox", ["-R", trimmed, levelled, "gain", gain.toFixed(2)]);
    await run("lame", ["--quiet", "-m", "m", "--abr", String(kbps), "--resample", "44.1", "-q", "2", levelled, mp3Out]);
    return (await levels(levelled)).length;
}
