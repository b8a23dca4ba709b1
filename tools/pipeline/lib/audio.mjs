// Speech and sound processing shared by the recordings and the effects: festival speaks English and
// espeak-ng Chinese (through voice.mjs, which gives each syllable its tone), sox trims and fades, ffmpeg
// measures the loudness (EBU R128), lame encodes. Every file of the package goes through `finish`, so all of them share one loudness, one sample
// rate, one encoding and clean ends.
import { PIPELINE } from "./paths.mjs";
import { run } from "./jobs.mjs";

export const RATE = 44100;
// Every sox call runs with -R: sox dithers when it writes 16-bit samples, and only its repeatable mode
// seeds that noise the same way each time, so that the same sources give the same files.

/**
 * English: festival's US English female voice (HTS), its pitch raised by ENGLISH_PITCH so that its median
 * lies a few semitones under the Chinese register's, and slowed by ENGLISH_LENGTH for young children (more
 * for a very short word, so that it lasts at least ENGLISH_MIN_SECONDS, up to three times as long).
 */
const ENGLISH_VOICE = "(voice_cmu_us_slt_arctic_hts)";
export const ENGLISH_PITCH = 1.12;
export const ENGLISH_LENGTH = 1.2;
const ENGLISH_MIN_SECONDS = 0.55;

/** RMS level of the effects when not told otherwise, and the peak every file must stay under (dBFS). */
export const SPEECH_RMS_DB = -19;
export const PEAK_DB = -1;
/**
 * The integrated loudness (EBU R128) every recording of a word is brought to, and the true peak (dBTP)
 * the levelled WAV is held to: the MP3 encoder adds a few tenths of a dB.
 */
export const SPEECH_LUFS = -22;
const LEVEL_TRUE_PEAK_DB = -1.8;
/** The peak the levelled WAV is held to: the MP3 encoder's ripple may add a few tenths of a dB. */
const LEVEL_PEAK_DB = PEAK_DB - 0.6;
/** Peak before resampling: the resampler's ringing must not reach full scale. */
const HEADROOM_DB = -6;
/** Fades after the trim (seconds), so that no file starts or stops on a full-level sample. */
export const FADE_IN = 0.005;
export const FADE_OUT = 0.04;
/** English words end on their consonants' noise (scarf): a longer fade out. */
export const ENGLISH_FADE_OUT = 0.12;

const TRIM = ["silence", "1", "0.005", "0.3%", "reverse", "silence", "1", "0.005", "0.3%", "reverse"];

/** Runs sox and fails when it reports a clipped sample at any of its steps. */
export async function sox(args) {
    const { out, err } = await run("sox", ["-R", ...args], { withStderr: true });
    if (/clipped/.test(err)) throw new Error(`sox ${args.join(" ")} clipped:\n${err}`);
    return out;
}

/** Speaks English `text` into a WAV file. */
export async function speakEnglish(text, wavFile) {
    const raw = `${wavFile}.festival.wav`, trimmed = `${wavFile}.festival.trim.wav`;
    await run("text2wave", ["-eval", ENGLISH_VOICE, "-o", raw], { input: `${text}\n` });
    await sox([raw, trimmed, ...TRIM]);
    const { length } = await levels(trimmed);
    const stretch = Math.min(3, Math.max(ENGLISH_LENGTH, ENGLISH_MIN_SECONDS / length));
    await run("praat", ["--run", `${PIPELINE}/praat/english.praat`, trimmed, wavFile, String(ENGLISH_PITCH),
        stretch.toFixed(3)]);
}

async function levels(file) {
    // `stats` reports on standard error.
    const report = await run("sh", ["-c", `sox "${file}" -n stats 2>&1`]);
    const value = (name) => Number(report.match(new RegExp(`${name}\\s+(-?[0-9.]+|-inf)`))?.[1] ?? NaN);
    return { rms: value("RMS lev dB"), peak: value("Pk lev dB"), length: value("Length s") };
}

/**
 * Integrated loudness (LUFS) and true peak (dBTP) of a WAV by ffmpeg's ebur128 filter. A sound shorter
 * than one 400 ms gating block is measured played three times over (as the package check does).
 */
export async function loudness(file, { length } = {}) {
    length ??= (await levels(file)).length;
    const input = length < 0.4 ? ["-stream_loop", "2", "-i", file] : ["-i", file];
    const { err } = await run("ffmpeg", ["-nostats", "-hide_banner", ...input, "-af", "ebur128=peak=true",
        "-f", "null", "-"], { withStderr: true });
    const summary = err.slice(err.lastIndexOf("Summary:"));
    const lufs = Number(summary.match(/I:\s+(-?[0-9.]+) LUFS/)?.[1] ?? NaN);
    const peak = Number(summary.match(/Peak:\s+(-?[0-9.]+|-inf) dBFS/)?.[1] ?? NaN);
    if (!Number.isFinite(lufs)) throw new Error(`ffmpeg measured no loudness for ${file}:\n${summary}`);
    return { lufs, truePeak: peak };
}

/**
 * Makes a mono 16-bit WAV at 44.1 kHz with clean ends: silence trimmed at both ends (when `trim`), the
 * peak at HEADROOM_DB before the resampler, then a fade in over FADE_IN and out over FADE_OUT (shorter for
 * a very short sound). `fade: false` leaves the ends alone (the looping music).
 */
export async function shape(wavIn, wavOut, { trim = true, fade = true, fadeOut: fadeOutLength = FADE_OUT } = {}) {
    const trimmed = `${wavOut}.trim.wav`;
    await sox([wavIn, "-c", "1", "-b", "16", trimmed, ...(trim ? TRIM : []), "gain", "-n", String(HEADROOM_DB),
        "rate", "-v", String(RATE)]);
    if (!fade) return sox([trimmed, wavOut]);
    const { length } = await levels(trimmed);
    const fadeIn = Math.min(FADE_IN, length / 10), fadeOut = Math.min(fadeOutLength, length / 3);
    await sox([trimmed, wavOut, "fade", "h", fadeIn.toFixed(4), "-0", fadeOut.toFixed(4)]);
}

/**
 * Brings a mono WAV to the package's form: shaped (see `shape`), the RMS level at `rmsDb` unless the peak
 * would pass PEAK_DB (or, given `lufs`, the integrated loudness at `lufs` unless the true peak would pass
 * LEVEL_TRUE_PEAK_DB), then an ABR MP3. ABR (unlike a low constant bitrate) writes the LAME header that
 * tells decoders the encoder's delay and padding, so the decoded length is the source's. Returns the final
 * length in seconds.
 */
export async function finish(wavIn, mp3Out, work, { trim = true, fade = true, fadeOut, rmsDb = SPEECH_RMS_DB, lufs, kbps = 48 } = {}) {
    const shaped = `${work}.shaped.wav`;
    await shape(wavIn, shaped, { trim, fade, fadeOut });
    const { rms, peak, length } = await levels(shaped);
    if (!Number.isFinite(rms)) throw new Error(`${wavIn} is silent`);
    let gain = Math.min(rmsDb - rms, LEVEL_PEAK_DB - peak);
    if (lufs !== undefined) {
        // Speech is levelled by its loudness, as heard; the true peak only holds it back if it must.
        const measured = await loudness(shaped, { length });
        gain = Math.min(lufs - measured.lufs, LEVEL_TRUE_PEAK_DB - measured.truePeak);
    }
    const levelled = `${work}.level.wav`;
    await sox([shaped, levelled, "gain", gain.toFixed(2)]);
    await run("lame", ["--quiet", "-m", "m", "--abr", String(kbps), "--resample", "44.1", "-q", "2", levelled, mp3Out]);
    return (await levels(levelled)).length;
}
