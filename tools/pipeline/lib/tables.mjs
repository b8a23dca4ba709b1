// Reads the pipeline's source tables (tab-separated, '#' starts a comment line) and checks them, so that
// every later step can rely on a well-formed word list.
import { readFileSync } from "node:fs";
import { TABLES } from "./paths.mjs";

function readTsv(file, columns, optional = 0) {
    const rows = [];
    readFileSync(file, "utf8").split("\n").forEach((line, i) => {
        if (line.trim() === "" || line.startsWith("#")) return;
        const cells = line.split("\t");
        if (cells.length < columns.length - optional || cells.length > columns.length)
            throw new Error(`${file}:${i + 1}: expected ${columns.length} tab-separated columns`);
        const row = {};
        columns.forEach((c, k) => (row[c] = (cells[k] ?? "").trim()));
        row.line = i + 1;
        rows.push(row);
    });
    return rows;
}

/** The categories in menu order: { type, cn, en, picture, background }. */
export function readCategories() {
    const rows = readTsv(`${TABLES}/categories.tsv`, ["type", "cn", "en", "picture", "background"]);
    rows.forEach((r, i) => {
        r.type = Number(r.type);
        if (r.type !== i + 1) throw new Error(`categories.tsv:${r.line}: categories must be numbered 1, 2, 3...`);
    });
    return rows;
}

/** Every card, with its Id: { type, id, cn, en, picture, pinyin }, grouped by type in table order. */
export function readCards() {
    const rows = readTsv(`${TABLES}/words.tsv`, ["type", "cn", "en", "picture", "pinyin"], 1);
    const counts = new Map();
    let lastType = 0;
    for (const r of rows) {
        r.type = Number(r.type);
        if (!Number.isInteger(r.type) || r.type < 1 || r.type > 14)
            throw new Error(`words.tsv:${r.line}: type must be 1 to 14`);
        if (r.type < lastType) throw new Error(`words.tsv:${r.line}: rows must be grouped by type, ascending`);
        lastType = r.type;
        const k = (counts.get(r.type) ?? 0) + 1;
        if (k > 99) throw new Error(`words.tsv:${r.line}: a category holds at most 99 cards`);
        counts.set(r.type, k);
        r.id = r.type * 100 + k;
        if (!r.cn || !r.en || !r.picture) throw new Error(`words.tsv:${r.line}: empty cell`);
    }
    return rows;
}
