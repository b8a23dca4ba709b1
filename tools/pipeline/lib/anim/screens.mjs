// The four animation packages of each aspect: main (background, menu, sound and return buttons, QR anchor,
// card frame), loading, waiting and dialog. Each function fills an AnimPackage for the layout L.
import * as art from "./art.mjs";
import { ITEMS, MENU_FRAMES, itemLayer } from "./menu.mjs";
import { EXIT } from "../texts.mjs";
import { iconSvg } from "../icons.mjs";
import { mainExtras } from "./extras.mjs";

const DECORATIONS = ["rabbit", "baby-chick", "parrot", "penguin"];
const BG_FRAMES = 20; // 1..10 into the deck look, 11..20 back
const SOUND_FRAMES = 20; // 1 on, 1..14 switching off, 14 off, 15..20 switching on

const one = (ref, extra = {}) => ({ ref, ...extra });

/** A movie that shows one symbol on one frame (buttons and anchors the code only moves, hides or taps). */
function still(pkg, name, ref, loc) {
    return pkg.movie(name, { autoplay: false, layers: [{ name: "art", keyframes: [one(ref, loc ? { loc } : {})] }] });
}

/** A decoration's own short animation: a hop with a squash, resting on frame 1. */
function decorationMovie(pkg, i, L) {
    const size = L.decorationSize;
    const img = pkg.image(`deco${i}`, size, size, art.decoration(DECORATIONS[i - 1], size), [size / 2, size]);
    const h = Math.round(size * 0.3);
    return pkg.movie(`Deco${i}`, { autoplay: false, loop: false, frames: 16, layers: [{ name: "art", keyframes: [
        { frame: 1, duration: 4, ref: img, tweened: true, scale: [1.08, 0.9] },
        { frame: 5, duration: 4, ref: img, tweened: true, loc: [0, -h], scale: [0.95, 1.06], rotation: i % 2 ? 8 : -8 },
        { frame: 9, duration: 4, ref: img, tweened: true, loc: [0, -h * 0.2], rotation: 0 },
        { frame: 13, duration: 3, ref: img, tweened: true, scale: [1.06, 0.94] },
        { frame: 16, duration: 1, ref: img },
    ] }] });
}

/** An item tile and its picture; the picture hops when the item plays (12 frames, resting on frame 1). */
function itemMovie(pkg, cat, L) {
    const { width: w, height: h } = L.tile;
    const tile = pkg.image(`item${cat.type}_tile`, w, h, art.tile(cat, L), [w / 2, h / 2]);
    const size = Math.round(260 * L.tu);
    const pic = pkg.image(`item${cat.type}_art`, size, size, art.tileArt(cat, size), [size / 2, size / 2]);
    const y = Math.round(14 + 176 * L.tu - h / 2); // centre of the tile's picture window
    const hop = Math.round(34 * L.tu);
    return pkg.movie(`Item${cat.type}`, { autoplay: false, loop: false, frames: 12, layers: [
        { name: "tile", keyframes: [{ duration: 12, ref: tile }] },
        { name: "art", keyframes: [
            { frame: 1, duration: 3, ref: pic, loc: [0, y], tweened: true },
            { frame: 4, duration: 4, ref: pic, loc: [0, y - hop], scale: [1.08, 1.08], tweened: true },
            { frame: 8, duration: 2, ref: pic, loc: [0, y], scale: [1.12, 0.9], tweened: true },
            { frame: 10, duration: 2, ref: pic, loc: [0, y], scale: [0.96, 1.04], tweened: true },
            { frame: 12, duration: 1, ref: pic, loc: [0, y] },
        ] },
    ] });
}

function soundButton(pkg, L) {
    const r = L.soundButton.r, d = art.roundButtonSize(r), c = [d / 2, d / 2];
    const base = pkg.image("sound_base", d, d, art.soundBase(r), c);
    const on = pkg.image("sound_on", d, d, art.soundOn(r), c);
    const off = pkg.image("sound_off", d, d, art.soundOff(r), c);
    const press = (f, len) => [
        { frame: f, duration: Math.floor(len / 2), ref: base, tweened: true },
        { frame: f + Math.floor(len / 2), duration: len - Math.floor(len / 2), ref: base, scale: [0.86, 0.86], tweened: true },
    ];
    return pkg.movie("SoundButton", { autoplay: false, loop: false, frames: SOUND_FRAMES, layers: [
        { name: "base", keyframes: [...press(1, 13), { frame: 14, duration: 1, ref: base }, ...press(15, 5), { frame: 20, duration: 1, ref: base }] },
        { name: "on", keyframes: [
            { frame: 1, duration: 13, ref: on, tweened: true }, { frame: 14, duration: 1, ref: on, alpha: 0 },
            { frame: 15, duration: 5, ref: on, alpha: 0, tweened: true }, { frame: 20, duration: 1, ref: on }] },
        { name: "off", keyframes: [
            { frame: 1, duration: 13, ref: off, alpha: 0, tweened: true }, { frame: 14, duration: 1, ref: off },
            { frame: 15, duration: 5, ref: off, tweened: true }, { frame: 20, duration: 1, ref: off, alpha: 0 }] },
    ] });
}

export function mainPackage(pkg, L, categories) {
    const { W, H } = L;
    const bg = pkg.image("bg", W, H, art.landscape(L));
    const tint = pkg.image("tint", 8, 8, art.swatch("#FFF6E3", 0.6));
    const decoLayers = L.decorations.map((p, k) => {
        const i = k + 1;
        return { name: `mc${i}`, keyframes: [{ duration: BG_FRAMES, ref: decorationMovie(pkg, i, L), loc: [p.x, p.y] }] };
    });
    pkg.movie("Background", { autoplay: false, loop: false, frames: BG_FRAMES, layers: [
        { name: "sky", keyframes: [{ duration: BG_FRAMES, ref: bg }] },
        // The deck look: the landscape fades behind a light veil, so the card stands out.
        { name: "veil", keyframes: [
            { frame: 1, duration: 9, ref: tint, scale: [W / 8, H / 8], alpha: 0, tweened: true },
            { frame: 10, duration: 1, ref: tint, scale: [W / 8, H / 8] },
            { frame: 11, duration: 9, ref: tint, scale: [W / 8, H / 8], tweened: true },
            { frame: 20, duration: 1, ref: tint, scale: [W / 8, H / 8], alpha: 0 }] },
        ...decoLayers,
    ] });

    const items = categories.map((cat) => itemMovie(pkg, cat, L));
    if (items.length !== ITEMS) throw new Error(`the menu needs ${ITEMS} categories`);
    pkg.movie("Menu", { autoplay: false, frames: MENU_FRAMES, layers: items.map((ref, k) => itemLayer(k + 1, ref, L)) });

    const qr = L.qrAnchor;
    still(pkg, "QrAnchor", pkg.image("qr_anchor", qr.size, qr.size, art.qrAnchor(qr.size), [qr.size / 2, qr.size / 2]));
    const rr = L.returnButton.r, rd = art.roundButtonSize(rr);
    still(pkg, "ReturnButton", pkg.image("return", rd, rd, art.returnButton(rr), [rd / 2, rd / 2]));
    soundButton(pkg, L);

    const frame = art.cardFrame(L);
    pkg.movie("CardBg", { autoplay: false, layers: [{ name: "frame", keyframes: [one(pkg.image("card_frame", frame.width, frame.height, frame.svg), { loc: frame.loc })] }] });
    // Drawn at a third of the picture's size and stretched over it exactly: the glaze has no detail to lose.
    const p = L.card.picture, third = p.size / 3;
    pkg.movie("CardShade", { autoplay: false, layers: [{ name: "shade", keyframes: [
        one(pkg.image("card_shade", third, third, art.cardShade(third)), { loc: [p.x, p.y], scale: [3, 3] })] }] });

    const play = mainExtras(pkg, L);

    // The sky alone on its page, which is then opaque throughout; what both the menu and the deck show
    // on the next; the deck's own pictures after it; the menu's items on the pages that follow.
    pkg.pageGroup("sky", ["bg"]);
    pkg.pageGroup("shared", ["tint", "deco1", "deco2", "deco3", "deco4", "sound_base", "sound_on", "sound_off"]);
    pkg.pageGroup("deck", ["card_frame", "card_shade", "return", "play"]);
    pkg.movie("main", { autoplay: false, layers: [
        { name: "mcBg", keyframes: [one("Background")] },
        { name: "mcIcon", keyframes: [one("QrAnchor", { loc: [qr.x, qr.y] })] },
        { name: "mcMenu", keyframes: [one("Menu")] },
        { name: "mcSd", keyframes: [one("SoundButton", { loc: [L.soundButton.x, L.soundButton.y] })] },
        { name: "mcReturn", keyframes: [one("ReturnButton", { loc: [L.returnButton.x, L.returnButton.y] })] },
        play,
    ] });
}

export function loadingPackage(pkg, L) {
    const { W, H, u } = L;
    const pw = Math.round(860 * u), ph = Math.round(330 * u);
    const panel = pkg.image("panel", pw + 40, ph + 40, `<defs>${art.shadowFilter("s", 10, 8)}</defs><g filter="url(#s)">` +
        `<rect x="20" y="20" width="${pw}" height="${ph}" rx="${50 * u}" fill="#FFF8E7" stroke="#FFC46B" stroke-width="${10 * u}"/></g>`,
        [(pw + 40) / 2, (ph + 40) / 2]);
    const bw = Math.round(640 * u), bh = Math.round(56 * u);
    const track = pkg.image("track", bw, bh, `<rect x="3" y="3" width="${bw - 6}" height="${bh - 6}" rx="${(bh - 6) / 2}" fill="#F1E2C6" stroke="#D9B98A" stroke-width="4"/>`, [0, bh / 2]);
    const fw = bw - 20, fh = bh - 20;
    const fill = pkg.image("fill", fw, fh, `<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#B9F46A"/>` +
        `<stop offset="1" stop-color="#4CAF50"/></linearGradient></defs><rect width="${fw}" height="${fh}" rx="${fh / 3}" fill="url(#g)"/>`, [0, fh / 2]);
    pkg.movie("PercentBar", { autoplay: false, loop: false, frames: 100, layers: [
        { name: "track", keyframes: [{ duration: 100, ref: track }] },
        // Frame 1 is (almost) empty, frame 100 full: the fill is stretched from its left end.
        { name: "fill", keyframes: [{ frame: 1, duration: 99, ref: fill, loc: [10, 0], scale: [0.01, 1], tweened: true },
                                    { frame: 100, duration: 1, ref: fill, loc: [10, 0] }] },
    ] });
    pkg.text("PercentText", { width: Math.round(240 * u), height: Math.round(70 * u), size: Math.round(44 * u), color: art.BROWN,
        bold: true, align: "center", valign: "center", text: "0%" });
    const hs = Math.round(150 * u);
    const bunny = pkg.image("bunny", hs, hs, iconSvg("rabbit-face", 0, 0, hs, "b"), [hs / 2, hs]);
    pkg.movie("Hop", { frames: 16, layers: [{ name: "art", keyframes: [
        { frame: 1, duration: 6, ref: bunny, tweened: true, scale: [1.06, 0.94] },
        { frame: 7, duration: 6, ref: bunny, tweened: true, loc: [0, -40 * u] },
        { frame: 13, duration: 4, ref: bunny, tweened: true, scale: [1.04, 0.96] }] }] });
    const cx = W / 2, cy = H / 2;
    pkg.movie("loading", { layers: [
        { name: "panel", keyframes: [one(panel, { loc: [cx, cy] })] },
        { name: "hop", keyframes: [one("Hop", { loc: [cx, cy - ph / 2 + 40 * u] })] },
        { name: "mcPercent", keyframes: [one("PercentBar", { loc: [cx - bw / 2, cy + 40 * u] })] },
        { name: "txtPercent", keyframes: [one("PercentText", { loc: [cx - 120 * u, cy + 80 * u] })] },
    ] });
}

export function waitingPackage(pkg, L) {
    // Drawn small around its origin: the code shows it three times as large.
    const r = 22, size = 64;
    const colors = ["#FF6F61", "#FF9F43", "#FECA57", "#7BD389", "#48C9F0", "#5F8DFF", "#A77BFF", "#FF7EB9"];
    const dots = colors.map((c, i) => {
        const a = (i / colors.length) * 2 * Math.PI;
        return `<circle cx="${(size / 2 + r * Math.sin(a)).toFixed(2)}" cy="${(size / 2 - r * Math.cos(a)).toFixed(2)}" r="${(3 + i * 0.55).toFixed(2)}" fill="${c}"/>`;
    }).join("");
    const ring = pkg.image("ring", size, size, dots, [size / 2, size / 2]);
    pkg.movie("Spinner", { frames: 24, layers: [{ name: "ring", keyframes: [
        { frame: 1, duration: 23, ref: ring, tweened: true }, { frame: 24, duration: 1, ref: ring, rotation: 345 }] }] });
    pkg.movie("waiting", { layers: [{ name: "mcWaiting", keyframes: [one("Spinner", { loc: [L.waiting.x, L.waiting.y] })] }] });
}

/** A big answer button: a coloured pill with a sign and the answer in both languages. */
function answerButton(color, sign, cn, en, u) {
    const w = Math.round(340 * u), h = Math.round(150 * u);
    const svg = `<defs>${art.shadowFilter("s", 5, 5)}</defs><g filter="url(#s)"><rect x="10" y="10" width="${w}" height="${h}" rx="${h / 2}" ` +
        `fill="${color}" stroke="#FFFFFF" stroke-width="${8 * u}"/></g>` +
        `<g transform="translate(${10 + h / 2} ${10 + h / 2}) scale(${u})" fill="none" stroke="#FFFFFF" stroke-width="16" stroke-linecap="round" stroke-linejoin="round">${sign}</g>` +
        art.text(10 + w * 0.62, 10 + h * 0.47, 52 * u, cn, { fill: "#FFFFFF" }) +
        art.text(10 + w * 0.62, 10 + h * 0.8, 34 * u, en, { fill: "#FFFFFF" });
    return { svg, width: w + 20, height: h + 20 };
}

export function dialogPackage(pkg, L) {
    const { W, H, u } = L;
    const dim = pkg.image("dim", 8, 8, art.swatch("#1B2A3A", 0.45));
    const pw = Math.round(1000 * u), ph = Math.round(600 * u);
    const icon = Math.round(150 * u);
    const panel = pkg.image("panel", pw + 40, ph + 40, `<defs>${art.shadowFilter("s", 12, 10, 0.3)}</defs><g filter="url(#s)">` +
        `<rect x="20" y="20" width="${pw}" height="${ph}" rx="${60 * u}" fill="#FFF8E7" stroke="#FFC46B" stroke-width="${12 * u}"/></g>` +
        iconSvg("door", 20 + pw / 2 - icon / 2, 20 + 40 * u, icon, "d") +
        art.text(20 + pw / 2, 20 + 275 * u, 72 * u, EXIT.cn) +
        art.text(20 + pw / 2, 20 + 350 * u, 46 * u, EXIT.en, { fill: "#E65100" }), [(pw + 40) / 2, (ph + 40) / 2]);
    const yes = answerButton("#43A047", `<path d="M-26 0 L-8 18 L26 -20"/>`, EXIT.yesCn, EXIT.yesEn, u);
    const no = answerButton("#F4511E", `<path d="M-20 -20 L20 20 M20 -20 L-20 20"/>`, EXIT.noCn, EXIT.noEn, u);
    pkg.image("YesButton", yes.width, yes.height, yes.svg, [yes.width / 2, yes.height / 2]);
    pkg.image("NoButton", no.width, no.height, no.svg, [no.width / 2, no.height / 2]);
    const by = H / 2 + ph / 2 - 130 * u;
    pkg.movie("dialog", { autoplay: false, layers: [
        { name: "dim", keyframes: [one(dim, { scale: [W / 8, H / 8] })] },
        { name: "panel", keyframes: [one(panel, { loc: [W / 2, H / 2] })] },
        { name: "btnYes", keyframes: [one("YesButton", { loc: [W / 2 - 230 * u, by] })] },
        { name: "btnNo", keyframes: [one("NoButton", { loc: [W / 2 + 230 * u, by] })] },
    ] });
}
