// The cards' recordings: assets/mp3/T/Id_cn.mp3 (Mandarin, from pinyin) and Id_en.mp3 (English).
import { writeFileSync } from "node:fs";
import { ASSETS, WORK } from "../lib/paths.mjs";
import { readCards } from "../lib/tables.mjs";
import { finish, speak, toPinyin } from "../lib/audio.mjs";
import { ensureDir, copyIfChanged } from "../lib/files.mjs";
import { runAll } from "../lib/jobs.mjs";

/** What each language's recording says for a card: the pinyin reading or the English word. */
export function spokenTexts(card) {
    return { cn: card.pinyin || toPinyin(card.cn), en: card.en.replace(/\u00A0/g, " ") };
}

export async function build() {
    const cards = readCards();
    const work = `${WORK}/speech`;
    ensureDir(work);
    const readings = [];
    const tasks = [];
    for (const card of cards) {
        const texts = spokenTexts(card);
        readings.push(`${card.id}\t${card.cn}\t${texts.cn}\t${texts.en}`);
        for (const lang of ["cn", "en"]) {
            tasks.push(async () => {
                const base = `${work}/${card.id}_${lang}`;
                await speak(lang, texts[lang], `${base}.wav`);
                const seconds = await finish(`${base}.wav`, `${base}.mp3`, base);
                copyIfChanged(`${base}.mp3`, `${ASSETS}/mp3/${card.type}/${card.id}_${lang}.mp3`);
                return seconds;
            });
        }
    }
    const lengths = await runAll(tasks);
    // The readings, for a person to check the polyphonic characters.
    writeFileSync(`${work}/readings.tsv`, readings.join("\n") + "\n");
    console.log(`speech: ${tasks.length} recordings, ${Math.min(...lengths).toFixed(2)} to ` +
        `${Math.max(...lengths).toFixed(2)} s; readings in ${work}/readings.tsv`);
}
