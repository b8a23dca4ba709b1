// Speech and sound processing shared by the recordings and the effects: espeak-ng speaks (Chinese through
// voice.mjs, which gives each syllable its tone), sox trims, fades and evens out the loudness, lame
// encodes. Every file of the package goes through `finish`, so all of them share one loudness, one sample
// rate, one encoding and clean ends.
import { run } from "./jobs.mjs";

export const RATE = 44100;
// Every sox call runs with -R: sox dithers when it writes 16-bit samples, and only its repeatable mode
// seeds that noise the same way each time, so that the same sources give the same files.

/** English: slow and clear for young children, the pitch a little above the voice's default. */
const ENGLISH = ["-v", "en-us", "-s", "110", "-p", "55", "-g", "4"];

/** Speech RMS level every recording is brought to, and the peak it must stay under (dBFS). */
export const SPEECH_RMS_DB = -19;
export const PEAK_DB = -1;
/** The peak the levelled WAV is held to: the MP3 encoder's ripple may add a few tenths of a dB. */
const LEVEL_PEAK_DB = PEAK_DB - 0.6;
/** Peak before resampling: the resampler's ringing must not reach full scale. */
const HEADROOM_DB = -6;
/** Fades after the trim (seconds), so that no file starts or stops on a full-level sample. */
export const FADE_IN = 0.005;
export const FADE_OUT = 0.04;

const TRIM = ["silence", "1", "0.005", "0.3%", "reverse", "silence", "1", "0.005", "0.3%", "reverse"];

/** Runs sox and fails when it reports a clipped sample at any of its steps. */
export async function sox(args) {
    const { out, err } = await run("sox", ["-R", ...args], { withStderr: true });
    if (/clipped/.test(err)) throw new Error(`sox ${args.join(" ")} clipped:\n${err}`);
    return out;
}

/** Speaks English `text` into a WAV file. */
export async function speakEnglish(text, wavFile) {
    await run("espeak-ng", [...ENGLISH, "-w", wavFile, text]);
}

async function levels(file) {
    // `stats` reports on standard error.
    const report = await run("sh", ["-c", `sox "${file}" -n stats 2>&1`]);
    const value = (name) => Number(report.match(new RegExp(`${name}\\s+(-?[0-9.]+|-inf)`))?.[1] ?? NaN);
    return { rms: value("RMS lev dB"), peak: value("Pk lev dB"), length: value("Length s") };
}

/**
 * Makes a mono 16-bit WAV at 44.1 kHz with clean ends: silence trimmed at both ends (when `trim`), the
 * peak at HEADROOM_DB before the resampler, then a fade in over FADE_IN and out over FADE_OUT (shorter for
 * a very short sound). `fade: false` leaves the ends alone (the looping music).
 */
export async function shape(wavIn, wavOut, { trim = true, fade = true } = {}) {
    const trimmed = `${wavOut}.trim.wav`;
    await sox([wavIn, "-c", "1", "-b", "16", trimmed, ...(trim ? TRIM : []), "gain", "-n", String(HEADROOM_DB),
        "rate", "-v", String(RATE)]);
    if (!fade) return sox([trimmed, wavOut]);
    const { length } = await levels(trimmed);
    const fadeIn = Math.min(FADE_IN, length / 10), fadeOut = Math.min(FADE_OUT, length / 3);
    await sox([trimmed, wavOut, "fade", "h", fadeIn.toFixed(4), "-0", fadeOut.toFixed(4)]);
}

/**
 * Brings a mono WAV to the package's form: shaped (see `shape`), the RMS level at `rmsDb` unless the peak
 * would pass PEAK_DB, then an ABR MP3. ABR (unlike a low constant bitrate) writes the LAME header that
 * tells decoders the encoder's delay and padding, so the decoded length is the source's. Returns the final
 * length in seconds.
 */
export async function finish(wavIn, mp3Out, work, { trim = true, fade = true, rmsDb = SPEECH_RMS_DB, kbps = 48 } = {}) {
    const shaped = `${work}.shaped.wav`;
    await shape(wavIn, shaped, { trim, fade });
    const { rms, peak } = await levels(shaped);
    if (!Number.isFinite(rms)) throw new Error(`${wavIn} is silent`);
    const gain = Math.min(rmsDb - rms, LEVEL_PEAK_DB - peak);
    const levelled = `${work}.level.wav`;
    await sox([shaped, levelled, "gain", gain.toFixed(2)]);
    await run("lame", ["--quiet", "-m", "m", "--abr", String(kbps), "--resample", "44.1", "-q", "2", levelled, mp3Out]);
    return (await levels(levelled)).length;
}
