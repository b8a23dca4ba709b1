// The embedded font (FontYaHei): Noto Sans CJK SC Bold, cut down to the characters the application shows.
import { writeFileSync } from "node:fs";
import { ASSETS, PIPELINE, WORK } from "../lib/paths.mjs";
import { readCards, readCategories } from "../lib/tables.mjs";
import { CJK_PUNCTUATION, EXIT, LATIN, PERCENTS, PINYIN_MARKS, VERSION_LINE } from "../lib/texts.mjs";
import { copyIfChanged, ensureDir } from "../lib/files.mjs";
import { run } from "../lib/jobs.mjs";

const SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
const SC_FACE = 2; // faces of the collection: JP, KR, SC, TC, HK, then the monospaced ones

/** Every text the font must draw, one string per text. */
export function fontTexts() {
    const texts = [VERSION_LINE, LATIN, CJK_PUNCTUATION, PINYIN_MARKS, ...PERCENTS, ...Object.values(EXIT)];
    for (const c of readCards()) texts.push(c.cn, c.en);
    for (const c of readCategories()) texts.push(c.cn, c.en);
    return texts;
}

export async function build() {
    const chars = [...new Set([...fontTexts().join("")])].sort();
    const unicodes = chars.map((ch) => ch.codePointAt(0).toString(16).padStart(4, "0")).join(",");
    ensureDir(WORK);
    const out = `${WORK}/FontYaHei.ttf`;
    await run("/usr/bin/python3", [
        "-m", "fontTools.subset", SOURCE, `--font-number=${SC_FACE}`, `--unicodes=${unicodes}`,
        "--layout-features=kern,palt", "--no-hinting", "--desubroutinize", "--name-IDs=*",
        `--output-file=${out}`,
    ]);
    copyIfChanged(out, `${ASSETS}/fonts/FontYaHei.ttf`);
    copyIfChanged(`${PIPELINE}/licenses/OFL-1.1.txt`, `${ASSETS}/fonts/OFL.txt`);
    writeFileSync(`${WORK}/font-chars.txt`, chars.join(""));
    console.log(`font: ${chars.length} characters`);
}
