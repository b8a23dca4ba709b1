// Packs rectangles onto atlas pages of at most PAGE × PAGE pixels with a skyline: each picture, the
// largest first, goes where it rests lowest (then leftmost) on the outline of what is already placed; a
// new page is opened when it fits nowhere. The same input always gives the same layout.
export const PAGE = 2048;
const GAP = 2; // transparent pixels around each picture, so filtering never picks up a neighbour

/** The lowest place for a w × h rectangle on the skyline, or null. */
function findPlace(skyline, w, h) {
    let best = null;
    for (let i = 0; i < skyline.length; i++) {
        const x = skyline[i].x;
        if (x + w > PAGE) break;
        // The rectangle rests on the highest segment it spans.
        let y = 0, width = 0;
        for (let j = i; j < skyline.length && width < w; j++) {
            y = Math.max(y, skyline[j].y);
            width += skyline[j].width;
        }
        if (width < w || y + h > PAGE) continue;
        if (!best || y < best.y || (y === best.y && x < best.x)) best = { x, y, index: i };
    }
    return best;
}

/** Raises the skyline over [x, x + w) to `top`. */
function raise(skyline, x, w, top) {
    const next = [];
    for (const s of skyline) {
        const end = s.x + s.width;
        if (end <= x || s.x >= x + w) next.push(s);
        else {
            if (s.x < x) next.push({ x: s.x, y: s.y, width: x - s.x });
            if (end > x + w) next.push({ x: x + w, y: s.y, width: end - x - w });
        }
    }
    next.push({ x, y: top, width: w });
    next.sort((a, b) => a.x - b.x);
    // Merge neighbours of equal height.
    return next.reduce((out, s) => {
        const last = out.at(-1);
        if (last && last.y === s.y && last.x + last.width === s.x) last.width += s.width;
        else out.push({ ...s });
        return out;
    }, []);
}

/**
 * `items` = [{ name, width, height, group? }]; returns pages = [{ width, height, items: [{ ...item, x, y }] }].
 * Items of different groups never share a page: each group is packed onto pages of its own, the groups in
 * the order `groups` names them, then the items of no group.
 */
export function pack(items, groups = []) {
    const known = new Set(groups);
    for (const it of items) if (it.group !== undefined && !known.has(it.group)) throw new Error(`${it.name}: unknown page group "${it.group}"`);
    return [...groups, undefined].flatMap((group) => packGroup(items.filter((it) => it.group === group)));
}

function packGroup(items) {
    const sorted = [...items].sort((a, b) => b.width * b.height - a.width * a.height || a.name.localeCompare(b.name));
    const pages = [];
    for (const item of sorted) {
        if (item.width > PAGE || item.height > PAGE) throw new Error(`${item.name} is larger than an atlas page`);
        const w = Math.min(PAGE, item.width + GAP), h = Math.min(PAGE, item.height + GAP);
        let page = null, place = null;
        for (const p of pages) {
            place = findPlace(p.skyline, w, h);
            if (place) {
                page = p;
                break;
            }
        }
        if (!page) {
            page = { width: 0, height: 0, items: [], skyline: [{ x: 0, y: 0, width: PAGE }] };
            pages.push(page);
            place = findPlace(page.skyline, w, h);
        }
        page.items.push({ ...item, x: place.x, y: place.y });
        page.skyline = raise(page.skyline, place.x, w, place.y + h);
        page.width = Math.max(page.width, place.x + item.width);
        page.height = Math.max(page.height, place.y + item.height);
    }
    return pages.map(({ width, height, items: placed }) => ({ width, height, items: placed }));
}
