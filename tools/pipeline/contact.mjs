// Contact sheets: one PNG per category under build-content/contact/, every card's picture with both of
// its words under it, so that a person can check all the cards at a glance.
//     node contact.mjs [OUTPUT_DIR]
import { resolve } from "node:path";
import { ASSETS, ROOT } from "./lib/paths.mjs";
import { readCards, readCategories } from "./lib/tables.mjs";
import { ensureDir } from "./lib/files.mjs";
import { run, runAll } from "./lib/jobs.mjs";
import { PNG_OUT } from "./lib/render.mjs";

const out = resolve(process.argv[2] ?? `${ROOT}/build-content/contact`);
const FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
ensureDir(out);
const cards = readCards();
await runAll(readCategories().map((cat) => async () => {
    const args = ["-font", FONT, "-pointsize", "22", "-background", "#FFFFFF", "-title",
        `${cat.type} ${cat.cn} ${cat.en}`];
    for (const c of cards.filter((c) => c.type === cat.type))
        args.push("-label", `${c.id} ${c.cn}\n${c.en}`, `${ASSETS}/jpg/${c.type}/${c.id}.jpg`);
    await run("montage", [...args, "-tile", "8x", "-geometry", "200x200+10+6", ...PNG_OUT, `${out}/${cat.type}.png`]);
}));
console.log(`contact sheets in ${out}`);
