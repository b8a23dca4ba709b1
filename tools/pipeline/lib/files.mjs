// Writes package files only when their bytes change, so that a second run with the same sources leaves
// every file (and its modification time) as it was.
import { existsSync, mkdirSync, readFileSync, writeFileSync, copyFileSync } from "node:fs";
import { dirname } from "node:path";

export function ensureDir(dir) {
    mkdirSync(dir, { recursive: true });
}

/** Writes `data` to `file` unless the file already holds exactly these bytes. Returns true if written. */
export function writeIfChanged(file, data) {
    const bytes = typeof data === "string" ? Buffer.from(data, "utf8") : data;
    if (existsSync(file) && readFileSync(file).equals(bytes)) return false;
    ensureDir(dirname(file));
    writeFileSync(file, bytes);
    return true;
}

/** Copies `from` to `to` unless `to` already holds the same bytes. */
export function copyIfChanged(from, to) {
    if (existsSync(to) && readFileSync(to).equals(readFileSync(from))) return false;
    ensureDir(dirname(to));
    copyFileSync(from, to);
    return true;
}
