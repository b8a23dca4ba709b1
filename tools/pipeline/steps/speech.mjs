// The cards' recordings: assets/mp3/T/Id_cn.mp3 (Mandarin, from pinyin, every syllable given the contour
// of its tone) and Id_en.mp3 (English).
import { writeFileSync } from "node:fs";
import { ASSETS, WORK } from "../lib/paths.mjs";
import { readCards } from "../lib/tables.mjs";
import { ENGLISH_FADE_OUT, finish, speakEnglish, SPEECH_LUFS } from "../lib/audio.mjs";
import { speakChinese } from "../lib/voice.mjs";
import { cardReading, hanChars, toneMarked } from "../lib/readings.mjs";
import { ensureDir, copyIfChanged } from "../lib/files.mjs";
import { runAll } from "../lib/jobs.mjs";

export async function build() {
    const cards = readCards();
    const work = `${WORK}/speech`;
    ensureDir(work);
    const readings = new Array(cards.length);
    const joins = {};
    const tasks = [];
    cards.forEach((card, k) => {
        const reading = cardReading(card);
        const english = card.en.replace(/\u00A0/g, " ");
        const say = {
            cn: async (wav, base) => {
                const plan = await speakChinese(reading, hanChars(card.cn), wav, base);
                // Where the syllables meet (the middle of each cross-fade), for the joins' contact sheet.
                joins[card.id] = plan.slice(1).map((s) => Math.round((s.offset + 0.015) * 1000) / 1000);
                readings[k] = [card.id, card.cn, reading, toneMarked(reading), plan.map((s) => s.syllable).join(" "),
                    plan.map((s) => s.contour).join(" "), english].join("\t");
            },
            en: (wav) => speakEnglish(english, wav),
        };
        for (const lang of ["cn", "en"]) {
            tasks.push(async () => {
                const base = `${work}/${card.id}_${lang}`;
                await say[lang](`${base}.wav`, base);
                const seconds = await finish(`${base}.wav`, `${base}.mp3`, base,
                    { lufs: SPEECH_LUFS, fadeOut: lang === "en" ? ENGLISH_FADE_OUT : undefined });
                copyIfChanged(`${base}.mp3`, `${ASSETS}/mp3/${card.type}/${card.id}_${lang}.mp3`);
                return seconds;
            });
        }
    });
    const lengths = await runAll(tasks);
    // The readings, for a person to check the polyphonic characters and the neutral tones.
    writeFileSync(`${work}/readings.tsv`, "# id\tcn\treading\tmarked\tspoken (after sandhi)\tcontours\ten\n" +
        readings.join("\n") + "\n");
    writeFileSync(`${work}/joins.json`, JSON.stringify(joins) + "\n");
    console.log(`speech: ${tasks.length} recordings, ${Math.min(...lengths).toFixed(2)} to ` +
        `${Math.max(...lengths).toFixed(2)} s; readings in ${work}/readings.tsv`);
}
