// The drawn art of the packages, as SVG fragments: cheerful colours, thick outlines, large shapes.
// Sizes are in pixels of the stage (the packages are drawn at stage size, so no picture is scaled up).
import { picture, darker } from "../drawings.mjs";
import { iconSvg } from "../icons.mjs";

export const FONT = "Noto Sans CJK SC";
export const BROWN = "#8D3F18";
export const ORANGE = "#FF8A00";

export function esc(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export function text(x, y, size, content, { fill = BROWN, anchor = "middle", weight = "bold", stroke } = {}) {
    const outline = stroke ? ` stroke="${stroke}" stroke-width="${size / 9}" paint-order="stroke" stroke-linejoin="round"` : "";
    return `<text x="${x}" y="${y}" font-family="${FONT}" font-weight="${weight}" font-size="${size}" ` +
        `text-anchor="${anchor}" fill="${fill}"${outline}>${esc(content)}</text>`;
}

/** A soft shadow filter named `id`, for shapes drawn with `filter="url(#id)"`. */
export function shadowFilter(id, blur = 6, dy = 5, opacity = 0.25) {
    return `<filter id="${id}" x="-20%" y="-20%" width="140%" height="140%">` +
        `<feGaussianBlur in="SourceAlpha" stdDeviation="${blur}"/><feOffset dy="${dy}" result="b"/>` +
        `<feComponentTransfer><feFuncA type="linear" slope="${opacity}"/></feComponentTransfer>` +
        `<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>`;
}

/** The menu's landscape: sky, sun, clouds, hills, and a light strip under the version line. */
export function landscape(L) {
    const { W, H } = L;
    const hill = (y, amp, color, phase) => {
        let d = `M0 ${H} L0 ${y}`;
        for (let x = 0; x <= W; x += W / 8) d += ` Q${x + W / 16} ${y - amp * Math.sin((x / W) * Math.PI * 2 + phase)} ${x + W / 8} ${y}`;
        return `<path d="${d} L${W} ${H} Z" fill="${color}"/>`;
    };
    const cloud = (cx, cy, s) => `<g fill="#FFFFFF" opacity="0.92">` +
        `<ellipse cx="${cx}" cy="${cy}" rx="${90 * s}" ry="${38 * s}"/><circle cx="${cx - 35 * s}" cy="${cy - 22 * s}" r="${38 * s}"/>` +
        `<circle cx="${cx + 25 * s}" cy="${cy - 32 * s}" r="${48 * s}"/></g>`;
    const flowers = Array.from({ length: 14 }, (_, i) => {
        const x = ((i * 137) % 97) / 97 * W, y = H - 40 - ((i * 53) % 11) * 9;
        const c = ["#FF6F91", "#FFD54F", "#FFFFFF", "#CE93D8"][i % 4];
        return `<g transform="translate(${x.toFixed(0)} ${y})"><circle r="9" fill="${c}"/><circle r="4" fill="#FFB300"/></g>`;
    }).join("");
    const v = L.versionLine;
    return `<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#8FD3FF"/>` +
        `<stop offset="0.65" stop-color="#DDF3FF"/><stop offset="1" stop-color="#F4FBFF"/></linearGradient>` +
        `<radialGradient id="sunGlow"><stop offset="0.55" stop-color="#FFF59D"/><stop offset="1" stop-color="#FFF59D" stop-opacity="0"/></radialGradient></defs>` +
        `<rect width="${W}" height="${H}" fill="url(#sky)"/>` +
        `<circle cx="${W * 0.5}" cy="${H * 0.09}" r="${130 * L.u}" fill="url(#sunGlow)"/>` +
        `<circle cx="${W * 0.5}" cy="${H * 0.09}" r="${70 * L.u}" fill="#FFD54F" stroke="#FFB300" stroke-width="6"/>` +
        cloud(W * 0.3, H * 0.13, L.u) + cloud(W * 0.72, H * 0.1, 0.8 * L.u) + cloud(W * 0.1, H * 0.42, 0.7 * L.u) + cloud(W * 0.9, H * 0.45, 0.75 * L.u) +
        hill(H * 0.80, H * 0.05, "#B5E58C", 0.5) + hill(H * 0.86, H * 0.04, "#8ED16A", 2.2) + flowers +
        `<rect x="${v.x - 14}" y="${v.y + 2}" width="${v.width + 28}" height="${v.height - 4}" rx="${(v.height - 4) / 2}" fill="#FFF8E7" opacity="0.9"/>`;
}

/** A menu tile: a white card with a coloured picture window and the category's two names. */
export function tile(cat, L) {
    const { width: w, height: h } = L.tile;
    const u = L.tu, pad = 14;
    return `<defs>${shadowFilter("s")}</defs>` +
        `<g filter="url(#s)"><rect x="${pad}" y="${pad}" width="${w - 2 * pad}" height="${h - 2 * pad}" rx="${44 * u}" ` +
        `fill="#FFFFFF" stroke="${darker(cat.background, 0.18)}" stroke-width="${8 * u}"/></g>` +
        `<rect x="${pad + 26 * u}" y="${pad + 26 * u}" width="${w - 2 * pad - 52 * u}" height="${300 * u}" rx="${32 * u}" fill="${cat.background}"/>` +
        text(w / 2, h - pad - 96 * u, 64 * u, cat.cn) +
        text(w / 2, h - pad - 34 * u, 42 * u, cat.en, { fill: "#E65100" });
}

/** The category's picture for its tile, on its own so that it can hop. */
export function tileArt(cat, size) {
    return picture(cat.picture, 0, 0, size, `t${cat.type}`);
}

/** A round button with a white rim. */
function roundButton(r, color, inner) {
    const c = r + 12;
    return `<defs>${shadowFilter("s", 5, 4)}</defs><g filter="url(#s)"><circle cx="${c}" cy="${c}" r="${r}" fill="${color}" ` +
        `stroke="#FFFFFF" stroke-width="${r * 0.12}"/></g><g transform="translate(${c} ${c}) scale(${r / 80})">${inner}</g>`;
}

export function roundButtonSize(r) {
    return 2 * (r + 12);
}

const SPEAKER = `<path d="M-42 -16 H-22 L4 -40 V40 L-22 16 H-42 Z" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="6" stroke-linejoin="round"/>`;

export function soundBase(r) {
    return roundButton(r, ORANGE, SPEAKER);
}

/** The waves of a speaker that plays; drawn on the button's centre. */
export function soundOn(r) {
    return `<g transform="translate(${r + 12} ${r + 12}) scale(${r / 80})" fill="none" stroke="#FFFFFF" stroke-width="9" stroke-linecap="round">` +
        `<path d="M16 -18 A26 26 0 0 1 16 18"/><path d="M28 -32 A44 44 0 0 1 28 32"/></g>`;
}

/** A red cross beside the speaker: the music is off. */
export function soundOff(r) {
    return `<g transform="translate(${r + 12} ${r + 12}) scale(${r / 80})" stroke-linecap="round">` +
        `<circle cx="32" cy="0" r="24" fill="#E53935" stroke="#FFFFFF" stroke-width="5"/>` +
        `<path d="M22 -10 L42 10 M42 -10 L22 10" stroke="#FFFFFF" stroke-width="8"/></g>`;
}

export function returnButton(r) {
    return roundButton(r, "#29B6F6",
        `<path d="M22 -34 L-18 0 L22 34" fill="none" stroke="#FFFFFF" stroke-width="20" stroke-linecap="round" stroke-linejoin="round"/>`);
}

/** The QR anchor's stand-in: a white square with a rim (always hidden; only its size counts). */
export function qrAnchor(size) {
    return `<rect x="2" y="2" width="${size - 4}" height="${size - 4}" rx="12" fill="#FFFFFF" stroke="${ORANGE}" stroke-width="4"/>`;
}

export function decoration(name, size) {
    return iconSvg(name, 0, 0, size, name);
}

/** The card frame: a light card around picture and words, so that the orange words read well on it. */
export function cardFrame(L) {
    const { picture: p, text: t } = L.card;
    const m = 30 * L.u, pad = 20;
    const left = Math.min(p.x, t.x) - m, right = Math.max(p.x + p.size, t.x + t.width) + m;
    const top = p.y - m, bottom = t.enTop + t.height + m * 0.6;
    const w = right - left, h = bottom - top;
    const svg = `<defs>${shadowFilter("s", 10, 8, 0.3)}</defs><g filter="url(#s)">` +
        `<rect x="${pad}" y="${pad}" width="${w}" height="${h}" rx="${48 * L.u}" fill="#FFFDF7" stroke="#FFD59E" stroke-width="${10 * L.u}"/></g>` +
        `<rect x="${pad + p.x - left - 8}" y="${pad + p.y - top - 8}" width="${p.size + 16}" height="${p.size + 16}" rx="${22 * L.u}" fill="#FFE9C7"/>`;
    return { svg, width: w + 2 * pad, height: h + 2 * pad, loc: [left - pad, top - pad] };
}

/** The overlay over the card's picture: an almost clear glaze with a soft highlight at the top. */
export function cardShade(size) {
    return `<defs><linearGradient id="g" x1="0" y1="0" x2="0.6" y2="1"><stop offset="0" stop-color="#FFFFFF" stop-opacity="0.22"/>` +
        `<stop offset="0.35" stop-color="#FFFFFF" stop-opacity="0.03"/><stop offset="1" stop-color="#FFFFFF" stop-opacity="0.03"/></linearGradient></defs>` +
        `<rect width="${size}" height="${size}" fill="url(#g)"/>`;
}

/** A flat colour swatch, stretched by its keyframe to cover the stage (a dim or a tint). */
export function swatch(color, opacity, size = 8) {
    return `<rect width="${size}" height="${size}" fill="${color}" opacity="${opacity}"/>`;
}
