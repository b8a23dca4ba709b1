// A tiny additive synthesiser for the package's music and effects: decaying sine partials, written as a
// 16-bit mono WAV. Pure arithmetic, so the same score always gives the same bytes.
import { RATE } from "./audio.mjs";
import { writeWav } from "./wav.mjs";

const NOTE_INDEX = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };

/** Frequency of a note name such as "C4", "F#5" or "Bb3" (A4 = 440 Hz). */
export function frequency(name) {
    const m = /^([A-G])([#b]?)(-?\d)$/.exec(name);
    if (!m) throw new Error(`bad note "${name}"`);
    const semitone = NOTE_INDEX[m[1]] + (m[2] === "#" ? 1 : m[2] === "b" ? -1 : 0) + 12 * (Number(m[3]) + 1);
    return 440 * 2 ** ((semitone - 69) / 12);
}

/** An empty track of `seconds`; `loop` makes sound that runs past the end come back in at the start. */
export function track(seconds, { loop = false } = {}) {
    return { samples: new Float64Array(Math.round(seconds * RATE)), loop };
}

/**
 * Adds one struck tone: partials [ratio, amplitude, decay time constant in s] over `freq`, starting at
 * `start` seconds, with a short attack so that it does not click.
 */
export function strike(t, start, freq, { gain = 0.3, partials = [[1, 1, 0.6]], attack = 0.006, length = 3,
                                       sweep = 0 } = {}) {
    const n = t.samples.length;
    const first = Math.round(start * RATE);
    const count = Math.round(length * RATE);
    const phases = partials.map(() => 0);
    for (let i = 0; i < count; i++) {
        const time = i / RATE;
        const env = Math.min(1, time / attack);
        let v = 0;
        partials.forEach(([ratio, amp, tau], k) => {
            // A pitch sweep (octaves per second) glides every partial together.
            const f = freq * ratio * 2 ** (sweep * time);
            phases[k] += (2 * Math.PI * f) / RATE;
            v += amp * Math.exp(-time / tau) * Math.sin(phases[k]);
        });
        let at = first + i;
        if (at >= n) {
            if (!t.loop) break;
            at %= n;
        }
        t.samples[at] += gain * env * v;
    }
}

/** Adds a burst of deterministic noise (a fixed linear congruential sequence) with a fast decay. */
export function noiseBurst(t, start, { gain = 0.3, tau = 0.002, length = 0.02 } = {}) {
    let seed = 12345;
    const first = Math.round(start * RATE);
    for (let i = 0; i < Math.round(length * RATE) && first + i < t.samples.length; i++) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        const white = (seed / 2 ** 32) * 2 - 1;
        t.samples[first + i] += gain * Math.exp(-i / RATE / tau) * white;
    }
}

/** Writes the track as a 16-bit mono WAV, scaled down to a peak of one half when louder, so that no sample clips. */
export function writeTrack(t, file) {
    const peak = t.samples.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
    const scale = peak > 0.5 ? 0.5 / peak : 1;
    writeWav(file, RATE, t.samples.map((v) => v * scale));
}
