// One animation package (docs/animation-format.md): its symbols, and the pictures its image symbols show,
// drawn as SVG, rendered, packed onto atlas pages and described in Sparrow/Starling XML.
import { rmSync, readdirSync, existsSync } from "node:fs";
import { describe } from "./json.mjs";
import { pack } from "./pack.mjs";
import { PNG_OUT, renderSvg, svgDocument } from "../render.mjs";
import { ensureDir, copyIfChanged, writeIfChanged } from "../files.mjs";
import { run, runAll } from "../jobs.mjs";

export class AnimPackage {
    /** `name` is the package's (and its root timeline's) name; `work` a folder for intermediate files. */
    constructor(name, work) {
        this.name = name;
        this.work = work;
        this.pictures = new Map();
        this.symbols = {};
        this.groups = [];
    }

    /**
     * Puts the pictures of the image symbols `symbols` on atlas pages of their own, named `group`: a screen
     * can then free a page while it shows none of them. Groups take the first pages, in the order named.
     */
    pageGroup(group, symbols) {
        if (this.groups.includes(group)) throw new Error(`page group "${group}" named twice`);
        this.groups.push(group);
        for (const symbol of symbols) {
            const picture = this.pictures.get(`${this.name}_${symbol}`);
            if (!picture) throw new Error(`page group "${group}": no picture for symbol "${symbol}"`);
            if (picture.group !== undefined) throw new Error(`"${symbol}" is in two page groups`);
            picture.group = group;
        }
    }

    /**
     * Adds a picture of width × height drawn by the SVG `content`, and an image symbol `symbol` showing it
     * with its pivot at `pivot` (default: the top-left corner). Returns the symbol's name.
     */
    image(symbol, width, height, content, pivot) {
        const texture = `${this.name}_${symbol}`;
        width = Math.ceil(width);
        height = Math.ceil(height);
        this.pictures.set(texture, { name: texture, width, height, svg: svgDocument(width, height, content) });
        this.symbols[symbol] = { type: "image", atlas: null, texture, ...(pivot ? { pivot } : {}) };
        return symbol;
    }

    movie(symbol, definition) {
        this.symbols[symbol] = { type: "movie", ...definition };
        return symbol;
    }

    text(symbol, definition) {
        this.symbols[symbol] = { type: "text", ...definition };
        return symbol;
    }

    /** Renders the pictures, packs the atlases and writes the package into `dir`. */
    async write(dir) {
        ensureDir(this.work);
        const list = [...this.pictures.values()];
        await runAll(list.map((p) => () => renderSvg(p.svg, `${this.work}/${p.name}.png`)));
        const pages = pack(list, this.groups);
        const atlases = [];
        ensureDir(dir);
        const written = new Set();
        await runAll(pages.map((page, i) => async () => {
            const atlas = `${this.name}_${i}`;
            atlases[i] = atlas;
            const args = ["-size", `${page.width}x${page.height}`, "xc:none"];
            for (const it of page.items) args.push(`${this.work}/${it.name}.png`, "-geometry", `+${it.x}+${it.y}`, "-composite");
            await run("convert", [...args, ...PNG_OUT, `PNG32:${this.work}/${atlas}.png`]);
            copyIfChanged(`${this.work}/${atlas}.png`, `${dir}/${atlas}.png`);
            const subs = [...page.items].sort((a, b) => a.name.localeCompare(b.name)).map((it) =>
                `    <SubTexture name="${it.name}" x="${it.x}" y="${it.y}" width="${it.width}" height="${it.height}"/>`);
            writeIfChanged(`${dir}/${atlas}.xml`, `<?xml version="1.0" encoding="utf-8"?>\n` +
                `<TextureAtlas imagePath="${atlas}.png">\n${subs.join("\n")}\n</TextureAtlas>\n`);
            for (const it of page.items) this.symbols[it.name.slice(this.name.length + 1)].atlas = atlas;
            written.add(`${atlas}.png`).add(`${atlas}.xml`);
        }));
        written.add(`${this.name}.json`);
        writeIfChanged(`${dir}/${this.name}.json`, describe({ format: "kite-anim", version: 1, fps: 24, atlases, symbols: this.symbols }));
        // Pages left over from a larger earlier layout would be loaded with the folder: remove them.
        for (const f of existsSync(dir) ? readdirSync(dir) : []) if (!written.has(f)) rmSync(`${dir}/${f}`);
        return pages;
    }
}
