// The menu timeline: fourteen item layers over 453 frames. Each sequence ("p1-comeIn", ...) occupies the
// frames that the menu's frame actions expect (their last frame chains to the next sequence or comes to
// rest on the frame after it), and every item exists on every frame with one persistent instance, so it
// keeps its own playhead; items of pages not in play wait off the stage.

/** [page, ending, first frame, last frame]; a resting frame follows every entry and centre exit. */
export const SEQUENCES = [
    [1, "comeIn", 1, 32], [1, "leftOut", 34, 41], [1, "return", 42, 73], [1, "centerOut", 75, 82],
    [2, "comeIn", 84, 121], [2, "centerOut", 123, 130], [2, "rightOut", 132, 139], [2, "return", 140, 171], [2, "leftOut", 173, 180],
    [3, "comeIn", 181, 218], [3, "centerOut", 220, 227], [3, "rightOut", 229, 236], [3, "return", 237, 268], [3, "leftOut", 270, 277],
    [4, "comeIn", 278, 315], [4, "centerOut", 317, 324], [4, "rightOut", 326, 333], [4, "return", 334, 365], [4, "leftOut", 367, 374],
    [5, "comeIn", 375, 407], [5, "centerOut", 409, 416], [5, "rightOut", 418, 425], [5, "return", 426, 452],
];
export const MENU_FRAMES = 453;
export const ITEMS = 14;

/** Every frame's segment: a sequence, or the rest after an entry ("rest") or after a centre exit ("gone"). */
function segments() {
    const list = [];
    for (const [page, ending, first, last] of SEQUENCES) {
        list.push({ page, kind: ending, first, last, label: `p${page}-${ending}` });
        if (ending === "comeIn" || ending === "return") list.push({ page, kind: "rest", first: last + 1, last: last + 1 });
        if (ending === "centerOut") list.push({ page, kind: "gone", first: last + 1, last: last + 1 });
    }
    list.sort((a, b) => a.first - b.first);
    let next = 1;
    for (const s of list) {
        if (s.first !== next) throw new Error(`menu frames ${next}..${s.first - 1} belong to no sequence`);
        next = s.last + 1;
    }
    if (next !== MENU_FRAMES + 1) throw new Error("the menu's sequences do not end on its last frame");
    return list;
}

const clamp = (t) => Math.max(0, Math.min(1, t));
const easeOutBack = (t) => 1 + 2.2 * (t - 1) ** 3 + 1.2 * (t - 1) ** 2;
const easeIn = (t) => t * t * t;
const lerp = (a, b, t) => a + (b - a) * t;

export function pageOf(item) {
    return Math.ceil(item / 3);
}

/** Rest position of an item: three slots, or two centred ones on the last page. */
export function restPosition(item, L) {
    const onPage = [1, 2, 3].map((k) => (pageOf(item) - 1) * 3 + k).filter((n) => n <= ITEMS);
    const j = onPage.indexOf(item);
    if (onPage.length === 3) return { ...L.slots[j] };
    const gap = L.slots[1].x - L.slots[0].x;
    return { x: L.W / 2 + (j - (onPage.length - 1) / 2) * gap, y: L.slots[0].y };
}

/** The item's state on `frame` within segment `s`: position, scale and alpha. */
function stateOn(item, s, frame, L) {
    const rest = restPosition(item, L);
    const still = { x: rest.x, y: rest.y, scale: 1, alpha: 1 };
    if (s.page !== pageOf(item)) return { x: L.W + 1200, y: rest.y, scale: 1, alpha: 1 }; // waiting off stage
    const j = (item - 1) % 3, count = item > 12 ? 2 : 3;
    const len = s.last - s.first;
    const slide = (from, order) => {
        // The first item in the direction of travel sets off first; each lands a few frames after it.
        const delay = order * 4;
        const t = clamp((frame - s.first - delay) / Math.max(1, len - 6 - delay));
        return { ...still, x: lerp(from, rest.x, easeOutBack(t)) };
    };
    const leave = (to, order) => {
        const t = clamp((frame - s.first - order) / Math.max(1, len - order));
        return { ...still, x: lerp(rest.x, to, easeIn(t)) };
    };
    switch (s.kind) {
        case "rest": return still;
        case "comeIn": return slide(rest.x + L.W, j);
        case "return": return slide(rest.x - L.W, count - 1 - j);
        case "leftOut": return leave(rest.x - L.W, j);
        case "rightOut": return leave(rest.x + L.W, count - 1 - j);
        case "centerOut": {
            const t = easeIn(clamp((frame - s.first) / len));
            return { x: lerp(rest.x, L.W / 2, t), y: lerp(rest.y, L.H / 2, t), scale: lerp(1, 0.05, t), alpha: 1 - t };
        }
        case "gone": return { x: L.W / 2, y: L.H / 2, scale: 0.05, alpha: 0 };
    }
    throw new Error(`unknown segment ${s.kind}`);
}

const round = (v) => Math.round(v * 10) / 10;

/** The layer of item `item` (ref `ref`): one keyframe per change; a labelled keyframe starts each of its page's sequences. */
export function itemLayer(item, ref, L) {
    const keyframes = [];
    let run = null;
    for (const s of segments()) {
        for (let f = s.first; f <= s.last; f++) {
            const st = stateOn(item, s, f, L);
            const k = { frame: f, duration: 1, ref, loc: [round(st.x), round(st.y)] };
            if (round(st.scale * 100) !== 100) k.scale = [round(st.scale * 1000) / 1000, round(st.scale * 1000) / 1000].map((v) => Number(v.toFixed(3)));
            if (st.alpha < 1) k.alpha = Number(st.alpha.toFixed(3));
            if (f === s.first && s.label && pageOf(item) === s.page && (item - 1) % 3 === 0) k.label = s.label;
            const same = run && JSON.stringify({ ...run, frame: 0, duration: 0, label: 0 }) === JSON.stringify({ ...k, frame: 0, duration: 0, label: 0 });
            if (same && !k.label) run.duration++;
            else keyframes.push((run = k));
        }
    }
    return { name: `mcItem${item}`, keyframes };
}
