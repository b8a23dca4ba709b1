// The background melody: a gentle 16-bar tune in C major at 100 beats a minute (38.4 s), a music-box
// melody over soft bass and chord tones. Tails past the end wrap to the start, so it loops without a seam.
import { frequency, strike, track } from "./synth.mjs";

const BEAT = 0.6;

// Each bar: its chord (bass root, then two chord tones) and its melody as [note, beats]; null is a rest.
const BARS = [
    ["C3 E4 G4", [["E5", 1], ["G5", 1], ["C6", 1], ["G5", 1]]],
    ["G2 D4 G4", [["D6", 1.5], ["B5", 0.5], ["G5", 2]]],
    ["A2 C4 E4", [["C6", 1], ["A5", 1], ["E5", 1], ["A5", 1]]],
    ["F2 C4 F4", [["F5", 1], ["A5", 1], ["C6", 2]]],
    ["C3 E4 G4", [["E6", 1], ["D6", 1], ["C6", 1], ["G5", 1]]],
    ["G2 D4 G4", [["B5", 1], ["D6", 1], ["G5", 2]]],
    ["F2 C4 F4", [["A5", 1], ["C6", 1], ["F6", 1], ["E6", 0.5], ["D6", 0.5]]],
    ["C3 E4 G4", [["C6", 3], [null, 1]]],
    ["A2 C4 E4", [["A5", 1], ["C6", 1], ["E6", 2]]],
    ["F2 C4 F4", [["F6", 1], ["E6", 1], ["C6", 2]]],
    ["C3 E4 G4", [["G5", 1], ["C6", 1], ["E6", 1], ["D6", 1]]],
    ["G2 D4 G4", [["D6", 2], ["B5", 2]]],
    ["F2 C4 F4", [["A5", 1], ["C6", 1], ["A5", 1], ["F5", 1]]],
    ["G2 D4 G4", [["G5", 1], ["B5", 1], ["D6", 1], ["B5", 1]]],
    ["C3 E4 G4", [["C6", 1], ["E6", 1], ["G5", 1], ["E5", 1]]],
    ["C3 E4 G4", [["C6", 3], [null, 1]]],
];

const MUSIC_BOX = [[1, 1, 0.55], [2, 0.25, 0.25], [3, 0.08, 0.12]];
const BASS = [[1, 1, 0.9], [2, 0.2, 0.4]];
const PAD = [[1, 1, 0.5]];

export function backgroundMelody() {
    const t = track(BARS.length * 4 * BEAT, { loop: true });
    BARS.forEach(([chord, melody], bar) => {
        const start = bar * 4 * BEAT;
        const [root, ...tones] = chord.split(" ");
        for (const beat of [0, 2]) strike(t, start + beat * BEAT, frequency(root), { gain: 0.22, partials: BASS, attack: 0.02 });
        for (const beat of [1, 3])
            for (const tone of tones) strike(t, start + beat * BEAT, frequency(tone), { gain: 0.06, partials: PAD, attack: 0.03 });
        let at = start;
        for (const [note, beats] of melody) {
            if (note) strike(t, at, frequency(note), { gain: 0.22, partials: MUSIC_BOX });
            at += beats * BEAT;
        }
        if (Math.abs(at - start - 4 * BEAT) > 1e-9) throw new Error(`bar ${bar + 1} does not hold 4 beats`);
    });
    return t;
}
