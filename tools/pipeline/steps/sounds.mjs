// assets/sound/: the background music, the effects, each category's name and the exit prompt.
import { ASSETS, WORK } from "../lib/paths.mjs";
import { readCategories } from "../lib/tables.mjs";
import { EXIT } from "../lib/texts.mjs";
import { finish, shape, sox, speakEnglish, SPEECH_LUFS } from "../lib/audio.mjs";
import { speakChinese } from "../lib/voice.mjs";
import { hanChars, toPinyin } from "../lib/readings.mjs";
import { backgroundMelody } from "../lib/music.mjs";
import { gameEffects } from "../lib/gamesounds.mjs";
import { frequency, noiseBurst, strike, track, writeTrack } from "../lib/synth.mjs";
import { copyIfChanged, ensureDir } from "../lib/files.mjs";
import { runAll } from "../lib/jobs.mjs";

const BELL = [[1, 1, 0.45], [2.76, 0.35, 0.2], [5.4, 0.12, 0.08]];

/** The effects: each a track and the RMS level it is brought to (the music lies well under the voices). */
function effects() {
    const chime = track(1.0);
    strike(chime, 0, frequency("E6"), { gain: 0.3, partials: BELL });
    strike(chime, 0.12, frequency("B6"), { gain: 0.25, partials: BELL });
    const pop = track(0.15);
    strike(pop, 0, 320, { gain: 0.6, partials: [[1, 1, 0.03]], attack: 0.002, sweep: 14, length: 0.15 });
    const click = track(0.05);
    noiseBurst(click, 0, { gain: 0.5, tau: 0.0015 });
    strike(click, 0, 2200, { gain: 0.35, partials: [[1, 1, 0.006]], attack: 0.0005, length: 0.05 });
    // The effects are made to start and end where their tracks do: nothing to trim.
    return [
        // The music loops, so its ends join each other: no trim and no fades.
        { name: "a_bg", track: backgroundMelody(), rmsDb: -30, trim: false, fade: false, kbps: 64 },
        { name: "a_item", track: chime, rmsDb: -24, trim: false },
        { name: "a_button", track: pop, rmsDb: -22, trim: false },
        { name: "a_click", track: click, rmsDb: -24, trim: false },
        ...gameEffects().map((e) => ({ ...e, trim: false })),
    ];
}

/** The prompts: Chinese, a short pause, then English. */
function prompts() {
    const list = readCategories().map((c) => ({ name: `c${c.type}`, cn: c.cn, en: c.en }));
    list.push({ name: "exit", cn: EXIT.cn, en: EXIT.en });
    return list;
}

async function bilingual(p, work) {
    const base = `${work}/${p.name}`;
    await speakChinese(toPinyin(p.cn), hanChars(p.cn), `${base}_cn.wav`, `${base}_cn`);
    await speakEnglish(p.en, `${base}_en.wav`);
    // Each language is trimmed and faded on its own, so that neither stops dead at the pause.
    for (const lang of ["cn", "en"]) await shape(`${base}_${lang}.wav`, `${base}_${lang}.shaped.wav`);
    await sox(["-n", "-r", "44100", "-c", "1", "-b", "16", `${base}_gap.wav`, "trim", "0", "0.4"]);
    await sox([`${base}_cn.shaped.wav`, `${base}_gap.wav`, `${base}_en.shaped.wav`, `${base}.wav`]);
    await finish(`${base}.wav`, `${base}.mp3`, base, { trim: false, fade: false, lufs: SPEECH_LUFS });
    copyIfChanged(`${base}.mp3`, `${ASSETS}/sound/${p.name}.mp3`);
}

export async function build() {
    const work = `${WORK}/sound`;
    ensureDir(work);
    const tasks = effects().map((e) => async () => {
        const base = `${work}/${e.name}`;
        writeTrack(e.track, `${base}.wav`);
        await finish(`${base}.wav`, `${base}.mp3`, base, e);
        copyIfChanged(`${base}.mp3`, `${ASSETS}/sound/${e.name}.mp3`);
    });
    for (const p of prompts()) tasks.push(() => bilingual(p, work));
    await runAll(tasks);
    console.log(`sounds: ${tasks.length} files`);
}
