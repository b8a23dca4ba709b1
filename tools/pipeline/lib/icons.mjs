// Icons of the Fluent Emoji Flat set (MIT), as SVG fragments that can be placed anywhere in a drawing.
import { readFileSync } from "node:fs";
import { NODE_MODULES } from "./paths.mjs";

export const ICON_SET = "@iconify-json/fluent-emoji-flat";
let set;

function iconSet() {
    set ??= JSON.parse(readFileSync(`${NODE_MODULES}/${ICON_SET}/icons.json`, "utf8"));
    return set;
}

/** The icon's SVG body, view-box size and flips; aliases are followed to their parent. */
function resolve(name) {
    const s = iconSet();
    let hFlip = false;
    let n = name;
    while (s.aliases?.[n]) {
        hFlip = hFlip !== Boolean(s.aliases[n].hFlip);
        n = s.aliases[n].parent;
    }
    const icon = s.icons[n];
    if (!icon) throw new Error(`the emoji set has no icon "${name}"`);
    return { body: icon.body, width: icon.width ?? s.width, height: icon.height ?? s.height, hFlip };
}

export function hasIcon(name) {
    try {
        resolve(name);
        return true;
    } catch {
        return false;
    }
}

/**
 * The icon fitted into the square (x, y, size). Its ids are prefixed with `idPrefix` so that several icons
 * (whose bodies use short ids such as "a") can share one SVG document. `recolor` maps fill colours of the
 * icon ("#f3ad61") to others; `outline` strokes every shape in that colour; `under` and `over` are SVG
 * drawn beneath and above the icon, in its own units.
 */
export function iconSvg(name, x, y, size, idPrefix = name, { recolor = {}, outline, under = "", over = "" } = {}) {
    const { body, width, height, hFlip } = resolve(name);
    let coloured = body;
    for (const [from, to] of Object.entries(recolor))
        coloured = coloured.replace(new RegExp(`fill="${from}"`, "gi"), `fill="${to}"`);
    const stroke = outline ? ` stroke="${outline}" stroke-width="${Math.max(width, height) / 60}"` : "";
    const prefixed = coloured
        .replace(/id="([^"]+)"/g, `id="${idPrefix}-$1"`)
        .replace(/url\(#([^)]+)\)/g, `url(#${idPrefix}-$1)`)
        .replace(/href="#([^"]+)"/g, `href="#${idPrefix}-$1"`);
    const scale = size / Math.max(width, height);
    const dx = x + (size - width * scale) / 2;
    const dy = y + (size - height * scale) / 2;
    const flip = hFlip ? ` translate(${width} 0) scale(-1 1)` : "";
    const icon = stroke ? `<g${stroke}>${prefixed}</g>` : prefixed;
    return `<g transform="translate(${dx} ${dy}) scale(${scale})${flip}">${under}${icon}${over}</g>`;
}
