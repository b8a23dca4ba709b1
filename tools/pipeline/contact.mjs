// Contact sheets, so that a person can check all the cards at a glance. Two kinds per category, under
// build-content/contact/ (or OUTPUT_DIR):
// - N.png: every card's picture with its Chinese word, pinyin and English word under it;
// - tones-N.png: the pitch track of every Chinese recording above its pinyin, on the five levels of the
//   voice's register, as measured by the package check (pkgcheck --tracks; PKGCHECK names the binary,
//   else build/tools/pkgcheck/pkgcheck);
// and joins.png: the pitch track of the 20 longest Chinese words, wide, with a line where each pair of
// syllables meets (from the speech step's speech/joins.json), to see the glides.
//     node contact.mjs [OUTPUT_DIR]
import { existsSync, readFileSync } from "node:fs";
import { resolve } from "node:path";
import { ASSETS, ROOT, WORK } from "./lib/paths.mjs";
import { readCards, readCategories } from "./lib/tables.mjs";
import { cardReading, toneMarked } from "./lib/readings.mjs";
import { levelHz } from "./lib/tones.mjs";
import { ensureDir } from "./lib/files.mjs";
import { run, runAll } from "./lib/jobs.mjs";
import { PNG_OUT, renderSvg, svgDocument } from "./lib/render.mjs";

const out = resolve(process.argv[2] ?? `${ROOT}/build-content/contact`);
const FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
ensureDir(out);
const cards = readCards();
const categories = readCategories();

await runAll(categories.map((cat) => async () => {
    const args = ["-font", FONT, "-pointsize", "22", "-background", "#FFFFFF", "-title",
        `${cat.type} ${cat.cn} ${cat.en}`];
    for (const c of cards.filter((c) => c.type === cat.type))
        args.push("-label", `${c.id} ${c.cn}\n${toneMarked(cardReading(c))}\n${c.en}`, `${ASSETS}/jpg/${c.type}/${c.id}.jpg`);
    await run("montage", [...args, "-tile", "8x", "-geometry", "200x200+10+6", ...PNG_OUT, `${out}/${cat.type}.png`]);
}));

// The pitch tracks.
const pkgcheck = process.env.PKGCHECK ?? `${ROOT}/build/tools/pkgcheck/pkgcheck`;
if (!existsSync(pkgcheck)) throw new Error(`no package check at ${pkgcheck}: build it, or set PKGCHECK`);
const tracksFile = `${out}/tracks.json`;
await run(pkgcheck, [ASSETS, "--tracks", tracksFile]).catch(() => {}); // failures are listed by the check itself
const tracks = JSON.parse(readFileSync(tracksFile, "utf8"));

const TILE_W = 240, TILE_H = 210, PLOT = { x: 14, y: 14, w: 212, h: 120 }, COLUMNS = 6;
const LOW = Math.log2(levelHz(0.5)), HIGH = Math.log2(levelHz(5.5));
const esc = (t) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;");

function tile(card, x0, y0) {
    const t = tracks[card.id];
    const yOf = (hz) => PLOT.y + PLOT.h * (1 - (Math.log2(hz) - LOW) / (HIGH - LOW));
    let svg = `<g transform="translate(${x0} ${y0})"><rect x="${PLOT.x}" y="${PLOT.y}" width="${PLOT.w}" ` +
        `height="${PLOT.h}" fill="#F7F9FC" stroke="#D0D7E2"/>`;
    for (let level = 1; level <= 5; level++) {
        const y = yOf(levelHz(level)).toFixed(1);
        svg += `<line x1="${PLOT.x}" x2="${PLOT.x + PLOT.w}" y1="${y}" y2="${y}" stroke="#E1E6EE"/>` +
            `<text x="${PLOT.x + 3}" y="${Number(y) - 2}" font-size="10" fill="#9AA5B5" font-family="Noto Sans CJK SC">${level}</text>`;
    }
    if (t) {
        const seconds = t.hz.length * t.hop, scale = PLOT.w / Math.max(seconds, 1.2);
        let path = "", pen = false;
        t.hz.forEach((hz, i) => {
            if (hz <= 0) return (pen = false);
            const x = (PLOT.x + i * t.hop * scale).toFixed(1), y = yOf(hz).toFixed(1);
            path += `${pen ? "L" : "M"}${x} ${y}`;
            pen = true;
        });
        svg += `<path d="${path}" fill="none" stroke="#E5482F" stroke-width="3" stroke-linejoin="round" stroke-linecap="round"/>`;
    }
    const text = (y, size, content, color = "#1F2A3A") => `<text x="${TILE_W / 2}" y="${y}" font-size="${size}" ` +
        `text-anchor="middle" fill="${color}" font-family="Noto Sans CJK SC">${esc(content)}</text>`;
    return svg + text(166, 26, toneMarked(cardReading(card))) + text(196, 20, `${card.id} ${card.cn}`, "#5A6678") + "</g>";
}

await runAll(categories.map((cat) => async () => {
    const list = cards.filter((c) => c.type === cat.type);
    const rows = Math.ceil(list.length / COLUMNS), width = COLUMNS * TILE_W, height = 50 + rows * TILE_H;
    let body = `<rect width="${width}" height="${height}" fill="#FFFFFF"/>` +
        `<text x="16" y="34" font-size="24" font-family="Noto Sans CJK SC" fill="#1F2A3A">${cat.type} ${esc(cat.cn)} ` +
        `${esc(cat.en)}: pitch of each Chinese word on the five tone levels (${Math.round(levelHz(1))} to ` +
        `${Math.round(levelHz(5))} Hz)</text>`;
    list.forEach((c, i) => (body += tile(c, (i % COLUMNS) * TILE_W, 50 + Math.floor(i / COLUMNS) * TILE_H)));
    const png = `${out}/tones-${cat.type}.raw.png`;
    await renderSvg(svgDocument(width, height, body), png);
    await run("convert", [png, ...PNG_OUT, `${out}/tones-${cat.type}.png`]);
}));
// The joins of the longest words.
const joinsFile = `${WORK}/speech/joins.json`;
const joins = existsSync(joinsFile) ? JSON.parse(readFileSync(joinsFile, "utf8")) : {};
const longest = cards.filter((c) => tracks[c.id]).sort((a, b) => tracks[b.id].hz.length - tracks[a.id].hz.length ||
    a.id - b.id).slice(0, 20);
{
    const W = 600, H = 250, P = { x: 16, y: 14, w: 568, h: 170 }, COLS = 4;
    const width = COLS * W, height = 50 + Math.ceil(longest.length / COLS) * H;
    let body = `<rect width="${width}" height="${height}" fill="#FFFFFF"/><text x="16" y="34" font-size="24" ` +
        `font-family="Noto Sans CJK SC" fill="#1F2A3A">The 20 longest Chinese words: pitch track (red, one dot ` +
        `every 5 ms) and the joins of their syllables (blue)</text>`;
    longest.forEach((card, n) => {
        const t = tracks[card.id], x0 = (n % COLS) * W, y0 = 50 + Math.floor(n / COLS) * H;
        const seconds = t.hz.length * t.hop, scale = P.w / Math.max(seconds, 1.6);
        const yOf = (hz) => P.y + P.h * (1 - (Math.log2(hz) - LOW) / (HIGH - LOW));
        body += `<g transform="translate(${x0} ${y0})"><rect x="${P.x}" y="${P.y}" width="${P.w}" height="${P.h}" ` +
            `fill="#F7F9FC" stroke="#D0D7E2"/>`;
        for (let level = 1; level <= 5; level++) {
            const y = yOf(levelHz(level)).toFixed(1);
            body += `<line x1="${P.x}" x2="${P.x + P.w}" y1="${y}" y2="${y}" stroke="#E1E6EE"/>`;
        }
        for (const j of joins[card.id] ?? []) {
            const x = (P.x + j * scale).toFixed(1);
            body += `<line x1="${x}" x2="${x}" y1="${P.y}" y2="${P.y + P.h}" stroke="#3B7DD8" stroke-dasharray="4 3"/>`;
        }
        t.hz.forEach((hz, i) => {
            if (hz > 0) body += `<circle cx="${(P.x + i * t.hop * scale).toFixed(1)}" cy="${yOf(hz).toFixed(1)}" r="1.6" fill="#E5482F"/>`;
        });
        body += `<text x="${W / 2}" y="${P.y + P.h + 30}" font-size="22" text-anchor="middle" fill="#1F2A3A" ` +
            `font-family="Noto Sans CJK SC">${esc(`${card.id} ${card.cn} ${toneMarked(cardReading(card))}`)}</text></g>`;
    });
    const png = `${out}/joins.raw.png`;
    await renderSvg(svgDocument(width, height, body), png);
    await run("convert", [png, ...PNG_OUT, `${out}/joins.png`]);
}
console.log(`contact sheets in ${out}: N.png (pictures and words), tones-N.png (pitch tracks), joins.png`);
