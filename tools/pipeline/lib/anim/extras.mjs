// The packages of the listen-and-find game and the parents' corner, and the two symbols they add to the
// main package (the deck's game button and the stars on the menu tiles).
import * as art from "./art.mjs";
import { CORNER, GAME } from "../texts.mjs";

const one = (ref, extra = {}) => ({ ref, ...extra });
const GOLD = "#FFC107", GOLD_RIM = "#FF8F00", EMPTY = "#FFF3D6", EMPTY_RIM = "#E0B97A";

/** A five-pointed star of outer radius R centred in a square of side `size`. */
function star(size, fill, rim, shine) {
    const c = size / 2, R = size * 0.46, r = R * 0.48;
    const pts = Array.from({ length: 10 }, (_, i) => {
        const a = -Math.PI / 2 + (i * Math.PI) / 5, d = i % 2 ? r : R;
        return `${(c + d * Math.cos(a)).toFixed(2)},${(c + d * Math.sin(a)).toFixed(2)}`;
    }).join(" ");
    const gloss = shine ? `<ellipse cx="${c - R * 0.18}" cy="${c - R * 0.28}" rx="${R * 0.2}" ry="${R * 0.12}" fill="#FFFFFF" opacity="0.65"/>` : "";
    return `<polygon points="${pts}" fill="${fill}" stroke="${rim}" stroke-width="${size * 0.06}" stroke-linejoin="round"/>${gloss}`;
}

/** A two-frame star movie: 1 empty, 2 filled. */
function starMovie(pkg, name, size) {
    const off = pkg.image(`${name}_off`, size, size, star(size, EMPTY, EMPTY_RIM, false), [size / 2, size / 2]);
    const on = pkg.image(`${name}_on`, size, size, star(size, GOLD, GOLD_RIM, true), [size / 2, size / 2]);
    return pkg.movie(name, { autoplay: false, loop: false, frames: 2, layers: [{ name: "art", keyframes: [
        { frame: 1, duration: 1, ref: off }, { frame: 2, duration: 1, ref: on }] }] });
}

function roundButton(pkg, name, r, color, inner) {
    const d = 2 * (r + 12), c = r + 12;
    const svg = `<defs>${art.shadowFilter("s", 5, 4)}</defs><g filter="url(#s)"><circle cx="${c}" cy="${c}" r="${r}" fill="${color}" ` +
        `stroke="#FFFFFF" stroke-width="${r * 0.12}"/></g><g transform="translate(${c} ${c}) scale(${r / 80})">${inner}</g>`;
    return pkg.image(name, d, d, svg, [d / 2, d / 2]);
}

const PLAY = `<path d="M-24 -40 L40 0 L-24 40 Z" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="10" stroke-linejoin="round"/>`;
const SPEAKER = `<path d="M-46 -16 H-26 L0 -40 V40 L-26 16 H-46 Z" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="6" stroke-linejoin="round"/>` +
    `<g fill="none" stroke="#FFFFFF" stroke-width="9" stroke-linecap="round"><path d="M14 -18 A26 26 0 0 1 14 18"/><path d="M26 -32 A44 44 0 0 1 26 32"/></g>`;
const CROSS = `<path d="M-28 -28 L28 28 M28 -28 L-28 28" fill="none" stroke="#FFFFFF" stroke-width="20" stroke-linecap="round"/>`;

/** Adds the deck's game button ("PlayButton", layer mcPlay) and the tiles' star ("TileStar") to main. */
export function mainExtras(pkg, L) {
    const r = 80 * L.u;
    const button = roundButton(pkg, "play", r, "#66BB6A", PLAY);
    pkg.movie("PlayButton", { autoplay: false, layers: [{ name: "art", keyframes: [one(button)] }] });
    starMovie(pkg, "TileStar", Math.round(46 * L.tu));
    // Below the return button, at the left edge of the deck, inside the overscan margin.
    return { name: "mcPlay", keyframes: [one("PlayButton", { loc: [L.returnButton.x, L.returnButton.y + 2 * r + 60 * L.u] })] };
}

function panel(pkg, name, pw, ph, u, content) {
    return pkg.image(name, pw + 40, ph + 40, `<defs>${art.shadowFilter("s", 12, 10, 0.3)}</defs><g filter="url(#s)">` +
        `<rect x="20" y="20" width="${pw}" height="${ph}" rx="${60 * u}" fill="#FFF8E7" stroke="#FFC46B" stroke-width="${12 * u}"/></g>` + content,
        [(pw + 40) / 2, (ph + 40) / 2]);
}

export function gamePackage(pkg, L) {
    const { W, H, u } = L;
    const tall = L.aspect === "2048x1536";
    const dim = pkg.image("dim", 8, 8, art.swatch("#1B2A3A", 0.5));
    const pw = Math.round((tall ? 1760 : 1620) * u / (tall ? 1.1 : 1)), ph = Math.round((tall ? 1180 : 900));
    const slot = Math.round(tall ? 480 : 450), gap = Math.round(tall ? 550 : 520);
    const cy = H / 2 + (tall ? 70 : 55);
    const title = art.text(20 + pw / 2, 20 + 100 * u, 76 * u, GAME.cn) + art.text(20 + pw / 2, 20 + 160 * u, 44 * u, GAME.en, { fill: "#E65100" });
    const board = panel(pkg, "panel", pw, ph, u, title);
    const frame = pkg.image("slot", slot, slot, `<rect x="6" y="6" width="${slot - 12}" height="${slot - 12}" rx="${36 * u}" fill="#FFFFFF" stroke="#FFD59E" stroke-width="${10 * u}"/>`,
        [slot / 2, slot / 2]);
    pkg.movie("Slot", { autoplay: false, layers: [{ name: "art", keyframes: [one(frame)] }] });
    starMovie(pkg, "Star", Math.round(84 * u));
    const say = roundButton(pkg, "say", 62 * u, "#FF8A00", SPEAKER);
    const close = roundButton(pkg, "close", 52 * u, "#EF5350", CROSS);
    pkg.movie("SayButton", { autoplay: false, layers: [{ name: "art", keyframes: [one(say)] }] });
    pkg.movie("CloseButton", { autoplay: false, layers: [{ name: "art", keyframes: [one(close)] }] });
    const top = H / 2 - ph / 2;
    const starY = top + (tall ? 300 : 255) * u, starGap = Math.round(112 * u);
    pkg.movie("game", { autoplay: false, layers: [
        { name: "dim", keyframes: [one(dim, { scale: [W / 8, H / 8] })] },
        { name: "panel", keyframes: [one(board, { loc: [W / 2, H / 2] })] },
        ...[1, 2, 3].map((k) => ({ name: `mcSlot${k}`, keyframes: [one("Slot", { loc: [W / 2 + (k - 2) * gap, cy] })] })),
        ...[1, 2, 3, 4, 5].map((k) => ({ name: `mcStar${k}`, keyframes: [one("Star", { loc: [W / 2 + (k - 3) * starGap, starY] })] })),
        { name: "btnSay", keyframes: [one("SayButton", { loc: [W / 2, H / 2 + ph / 2 - 95 * u] })] },
        { name: "btnClose", keyframes: [one("CloseButton", { loc: [W / 2 + pw / 2 - 80 * u, top + 80 * u] })] },
    ] });
}

/** One row of the corner: a frame per value, each the row's label and its value in a pill. */
function cornerRow(pkg, k, row, w, h, u) {
    const frames = row.values.map(([cn, en], i) => {
        const pill = Math.round(w * 0.42), px = w - pill - 20;
        const svg = `<rect x="4" y="4" width="${w - 8}" height="${h - 8}" rx="${h / 2 - 4}" fill="#FFFFFF" stroke="#FFD59E" stroke-width="${6 * u}"/>` +
            art.text(44 * u, h * 0.48, 44 * u, row.cn, { anchor: "start" }) +
            art.text(44 * u, h * 0.82, 28 * u, row.en, { anchor: "start", fill: "#E65100", weight: "normal" }) +
            `<rect x="${px}" y="14" width="${pill}" height="${h - 28}" rx="${(h - 28) / 2}" fill="${i ? "#42A5F5" : "#66BB6A"}"/>` +
            art.text(px + 40 * u, h * 0.62, 36 * u, "‹", { fill: "#FFFFFF" }) +
            art.text(px + pill - 40 * u, h * 0.62, 36 * u, "›", { fill: "#FFFFFF" }) +
            art.text(px + pill / 2, h * 0.5, 38 * u, cn, { fill: "#FFFFFF" }) +
            art.text(px + pill / 2, h * 0.8, 26 * u, en, { fill: "#FFFFFF", weight: "normal" });
        return pkg.image(`row${k}_${i + 1}`, w, h, svg, [w / 2, h / 2]);
    });
    return pkg.movie(`Row${k}`, { autoplay: false, loop: false, frames: frames.length, layers: [{ name: "art",
        keyframes: frames.map((ref, i) => ({ frame: i + 1, duration: 1, ref })) }] });
}

export function cornerPackage(pkg, L) {
    const { W, H, u } = L;
    const tall = L.aspect === "2048x1536";
    const dim = pkg.image("dim", 8, 8, art.swatch("#1B2A3A", 0.55));
    const pw = Math.round(1300 * u), ph = Math.round(tall ? 1300 : 960);
    const rowW = Math.round(1120 * u), rowH = Math.round(112 * u), rowGap = tall ? 150 : 118;
    const title = art.text(20 + pw / 2, 20 + 95 * u, 64 * u, CORNER.cn) + art.text(20 + pw / 2, 20 + 148 * u, 38 * u, CORNER.en, { fill: "#E65100" }) +
        art.text(20 + pw / 2, 20 + ph - 40 * u, 28 * u, CORNER.hint, { weight: "normal" });
    const board = panel(pkg, "panel", pw, ph, u, title);
    const close = roundButton(pkg, "close", 52 * u, "#EF5350", CROSS);
    pkg.movie("CloseButton", { autoplay: false, layers: [{ name: "art", keyframes: [one(close)] }] });
    const rows = CORNER.rows.map((row, i) => cornerRow(pkg, i + 1, row, rowW, rowH, u));
    const top = H / 2 - ph / 2, first = top + (tall ? 285 : 222) * u;
    pkg.movie("corner", { autoplay: false, layers: [
        { name: "dim", keyframes: [one(dim, { scale: [W / 8, H / 8] })] },
        { name: "panel", keyframes: [one(board, { loc: [W / 2, H / 2] })] },
        ...rows.map((ref, i) => ({ name: `mcOpt${i + 1}`, keyframes: [one(ref, { loc: [W / 2, first + i * rowGap] })] })),
        { name: "btnClose", keyframes: [one("CloseButton", { loc: [W / 2 + pw / 2 - 80 * u, top + 80 * u] })] },
    ] });
}
