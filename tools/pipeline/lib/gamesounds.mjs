// The listen-and-find game's effects: a bright cheer for a right pick, a soft try-again for a wrong one.
import { frequency, strike, track } from "./synth.mjs";

const BELL = [[1, 1, 0.45], [2.76, 0.3, 0.18], [5.4, 0.1, 0.07]];
const SOFT = [[1, 1, 0.35], [2, 0.25, 0.2]];

export function gameEffects() {
    const cheer = track(1.2);
    ["C6", "E6", "G6", "C7"].forEach((n, i) => strike(cheer, i * 0.09, frequency(n), { gain: 0.26, partials: BELL }));
    strike(cheer, 0.36, frequency("E7"), { gain: 0.12, partials: BELL });
    const retry = track(0.7);
    strike(retry, 0, frequency("E5"), { gain: 0.3, partials: SOFT, attack: 0.012 });
    strike(retry, 0.16, frequency("C5"), { gain: 0.3, partials: SOFT, attack: 0.012 });
    return [
        { name: "a_cheer", track: cheer, rmsDb: -22 },
        { name: "a_retry", track: retry, rmsDb: -27 },
    ];
}
