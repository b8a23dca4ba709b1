// The card pictures that the emoji set has no icon for, drawn in its flat style: colours as paint blobs,
// numbers as a big numeral over that many dots, and geometric shapes. Each drawing fills the square
// (x, y, size); `picture` dispatches on the table's picture source ("emoji:cat", "color:#E53935", ...).
import { iconSvg } from "./icons.mjs";

const FONT = "Noto Sans CJK SC";

/** A darker shade of "#rrggbb" for outlines, by `amount` (0 to 1). */
export function darker(hex, amount = 0.28) {
    const n = parseInt(hex.slice(1), 16);
    const ch = (s) => Math.round(((n >> s) & 255) * (1 - amount));
    return `#${[16, 8, 0].map((s) => ch(s).toString(16).padStart(2, "0")).join("")}`;
}

/** A lighter shade of "#rrggbb", mixed with white by `amount` (0 to 1). */
export function lighter(hex, amount = 0.5) {
    const n = parseInt(hex.slice(1), 16);
    const ch = (s) => Math.round(((n >> s) & 255) + (255 - ((n >> s) & 255)) * amount);
    return `#${[16, 8, 0].map((s) => ch(s).toString(16).padStart(2, "0")).join("")}`;
}

function fmt(v) {
    return Number(v.toFixed(2));
}

/** A closed smooth path through points (Catmull-Rom turned into cubic Béziers). */
function smoothPath(points) {
    const n = points.length;
    let d = `M${fmt(points[0][0])} ${fmt(points[0][1])}`;
    for (let i = 0; i < n; i++) {
        const [p0, p1, p2, p3] = [points[(i - 1 + n) % n], points[i], points[(i + 1) % n], points[(i + 2) % n]];
        const c1 = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
        const c2 = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
        d += `C${fmt(c1[0])} ${fmt(c1[1])} ${fmt(c2[0])} ${fmt(c2[1])} ${fmt(p2[0])} ${fmt(p2[1])}`;
    }
    return d + "Z";
}

function polygon(cx, cy, r, sides, rotation = -90) {
    return Array.from({ length: sides }, (_, i) => {
        const a = ((rotation + (360 * i) / sides) * Math.PI) / 180;
        return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
    });
}

function points(list) {
    return list.map(([px, py]) => `${fmt(px)},${fmt(py)}`).join(" ");
}

const METALS = {
    gold: ["#FFE082", "#F9B233", "#C98A0C"],
    silver: ["#F5F5F5", "#BDBDBD", "#8A8A8A"],
};

/** A paint blob of the colour, with a few drops beside it and a highlight. */
function colorBlob(color, x, y, size, id) {
    const s = size / 100;
    const cx = x + 50 * s, cy = y + 52 * s;
    const blob = Array.from({ length: 24 }, (_, i) => {
        const a = (i / 24) * 2 * Math.PI;
        const r = 34 * s * (1 + 0.09 * Math.sin(5 * a + 0.6) + 0.05 * Math.sin(3 * a + 2.1));
        return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
    });
    let fill = color, stroke = darker(color), defs = "", sparkles = "";
    if (METALS[color]) {
        const [light, mid, dark] = METALS[color];
        // Metal shines: bright and dark bands across the blob, unlike the flat paint of orange or gray.
        const bands = [[0, light], [0.22, mid], [0.38, "#FFFFFF"], [0.5, light], [0.68, dark], [0.82, mid], [1, light]];
        defs = `<defs><linearGradient id="${id}-m" x1="0" y1="0" x2="1" y2="1">` +
            bands.map(([o, c]) => `<stop offset="${o}" stop-color="${c}"/>`).join("") + `</linearGradient></defs>`;
        fill = `url(#${id}-m)`;
        stroke = dark;
        sparkles = [[70, 30, 7], [30, 70, 5], [64, 68, 4]].map(([dx, dy, r]) => sparkle(x + dx * s, y + dy * s, r * s)).join("");
    } else if (color.toUpperCase() === "#FFFFFF") {
        stroke = "#8C8C8C"; // a white blob needs a clear outline to show on a light background
    }
    const drops = [[84, 22, 5], [14, 80, 4], [88, 78, 3.2], [12, 30, 2.6]]
        .map(([dx, dy, r]) => `<circle cx="${fmt(x + dx * s)}" cy="${fmt(y + dy * s)}" r="${fmt(r * s)}"/>`).join("");
    const width = color.toUpperCase() === "#FFFFFF" ? 3 : 2;
    return `${defs}<g fill="${fill}" stroke="${stroke}" stroke-width="${fmt(width * s)}">` +
        `<path d="${smoothPath(blob)}"/>${drops}</g>` +
        `<ellipse cx="${fmt(cx - 13 * s)}" cy="${fmt(cy - 15 * s)}" rx="${fmt(9 * s)}" ry="${fmt(5 * s)}" ` +
        `transform="rotate(-35 ${fmt(cx - 13 * s)} ${fmt(cy - 15 * s)})" fill="#FFFFFF" opacity="0.45"/>` + sparkles;
}

/** A four-pointed white glint centred on (cx, cy). */
function sparkle(cx, cy, r) {
    const w = r * 0.22;
    const d = `M${fmt(cx)} ${fmt(cy - r)}Q${fmt(cx + w)} ${fmt(cy - w)} ${fmt(cx + r)} ${fmt(cy)}Q${fmt(cx + w)} ${fmt(cy + w)} ` +
        `${fmt(cx)} ${fmt(cy + r)}Q${fmt(cx - w)} ${fmt(cy + w)} ${fmt(cx - r)} ${fmt(cy)}Q${fmt(cx - w)} ${fmt(cy - w)} ${fmt(cx)} ${fmt(cy - r)}Z`;
    return `<path d="${d}" fill="#FFFFFF"/>`;
}

const NUMBER_COLORS = ["#E53935", "#FB8C00", "#43A047", "#1E88E5", "#8E24AA"];

/** The numeral in a cheerful colour and, under it, that many dots in rows of five (as on a ten frame). */
function numberPicture(n, x, y, size) {
    const s = size / 100;
    const color = NUMBER_COLORS[(n - 1) % NUMBER_COLORS.length];
    const rows = Math.ceil(n / 5);
    // The numeral takes the top of the square, the dots the 40 units below it.
    const pitch = Math.min(14, 40 / rows);
    const radius = pitch * 0.38;
    const top = 60 + (40 - rows * pitch) / 2;
    let dots = "";
    for (let i = 0; i < n; i++) {
        const row = Math.floor(i / 5), col = i % 5;
        const inRow = Math.min(5, n - row * 5);
        const dx = x + (50 + (col - (inRow - 1) / 2) * pitch * 1.2) * s;
        const dy = y + (top + (row + 0.5) * pitch) * s;
        dots += `<circle cx="${fmt(dx)}" cy="${fmt(dy)}" r="${fmt(radius * s)}"/>`;
    }
    return `<text x="${fmt(x + 50 * s)}" y="${fmt(y + 54 * s)}" font-family="${FONT}" ` +
        `font-weight="bold" font-size="${fmt(64 * s)}" text-anchor="middle" fill="${color}" ` +
        `stroke="${darker(color)}" stroke-width="${fmt(1.2 * s)}">${n}</text>` +
        `<g fill="${color}" stroke="${darker(color)}" stroke-width="${fmt(0.8 * s)}">${dots}</g>`;
}

/** Shape outlines in a 100 × 100 box. */
const SHAPES = {
    circle: ["#E53935", `<circle cx="50" cy="50" r="34"/>`],
    square: ["#1E88E5", `<rect x="18" y="18" width="64" height="64" rx="3"/>`],
    triangle: ["#43A047", `<polygon points="${points(polygon(50, 56, 38, 3))}"/>`],
    rectangle: ["#FB8C00", `<rect x="10" y="28" width="80" height="46" rx="3"/>`],
    oval: ["#8E24AA", `<ellipse cx="50" cy="50" rx="40" ry="27"/>`],
    star: ["#FDD835", `<polygon points="${points(polygon(50, 53, 38, 10).map((p, i) =>
        i % 2 ? [50 + (p[0] - 50) * 0.45, 53 + (p[1] - 53) * 0.45] : p))}" stroke-linejoin="round"/>`],
    heart: ["#EC407A", `<path d="M50 84 C20 62 10 46 14 32 C18 17 38 13 50 29 C62 13 82 17 86 32 C90 46 80 62 50 84 Z"/>`],
    diamond: ["#00ACC1", `<polygon points="50,10 80,50 50,90 20,50"/>`],
    pentagon: ["#7CB342", `<polygon points="${points(polygon(50, 53, 38, 5))}"/>`],
    hexagon: ["#F4511E", `<polygon points="${points(polygon(50, 50, 37, 6, 0))}"/>`],
    octagon: ["#5E35B1", `<polygon points="${points(polygon(50, 50, 37, 8, 22.5))}"/>`],
    semicircle: ["#039BE5", `<path d="M12 64 A38 38 0 0 1 88 64 Z"/>`],
    crescent: ["#FFB300", `<path d="M58 14 A37 37 0 1 0 86 64 A29 29 0 1 1 58 14 Z"/>`],
    cross: ["#D81B60", `<polygon points="38,14 62,14 62,38 86,38 86,62 62,62 62,86 38,86 38,62 14,62 14,38 38,38"/>`],
};

function shapeSvg(name, x, y, size) {
    if (name === "trio") {
        // The category's own picture: three shapes together.
        return shapeSvg("circle", x + size * 0.02, y + size * 0.04, size * 0.5) +
            shapeSvg("square", x + size * 0.48, y + size * 0.04, size * 0.5) +
            shapeSvg("triangle", x + size * 0.25, y + size * 0.46, size * 0.52);
    }
    const shape = SHAPES[name];
    if (!shape) throw new Error(`no drawing for shape "${name}"`);
    const [color, body] = shape;
    const s = size / 100;
    return `<g transform="translate(${fmt(x)} ${fmt(y)}) scale(${fmt(s)})" fill="${color}" ` +
        `stroke="${darker(color)}" stroke-width="3.5" stroke-linejoin="round">${body}</g>`;
}

/**
 * A mask that lets a drawing fade out towards the named sides of its square ("right", "bottom"...) or,
 * for "round", towards a circle inside it: an icon drawn as if cut off by its frame then dissolves into
 * the background instead of stopping at a straight edge.
 */
function fadeMask(sides, x, y, size, id) {
    const white = (o) => `<stop offset="${o}" stop-color="#FFFFFF"/>`, black = (o) => `<stop offset="${o}" stop-color="#000000"/>`;
    if (sides.includes("round"))
        return `<mask id="${id}" maskUnits="userSpaceOnUse" x="${x}" y="${y}" width="${size}" height="${size}">` +
            `<radialGradient id="${id}-g" gradientUnits="userSpaceOnUse" cx="${fmt(x + size / 2)}" cy="${fmt(y + size / 2)}" ` +
            `r="${fmt(size / 2)}">${white(0.72)}${black(1)}</radialGradient>` +
            `<rect x="${x}" y="${y}" width="${size}" height="${size}" fill="url(#${id}-g)"/></mask>`;
    const along = { right: [0, 0, 1, 0], left: [1, 0, 0, 0], bottom: [0, 0, 0, 1], top: [0, 1, 0, 0] };
    let layers = "", defs = "";
    for (const side of sides) {
        const [x1, y1, x2, y2] = along[side];
        if (!along[side]) throw new Error(`no fade towards "${side}"`);
        defs += `<linearGradient id="${id}-${side}" x1="${x1}" y1="${y1}" x2="${x2}" y2="${y2}">${white(0.6)}${black(0.9)}</linearGradient>`;
        layers += `<mask id="${id}-${side}-m" maskUnits="userSpaceOnUse" x="${x}" y="${y}" width="${size}" height="${size}">` +
            `<rect x="${x}" y="${y}" width="${size}" height="${size}" fill="url(#${id}-${side})"/></mask>`;
    }
    return defs + layers;
}

function withFade(sides, x, y, size, id, drawing) {
    const mask = fadeMask(sides, x, y, size, `${id}-fade`);
    if (sides.includes("round")) return `<defs>${mask}</defs><g mask="url(#${id}-fade)">${drawing}</g>`;
    // One group per side, nested, so the fades multiply.
    return `<defs>${mask}</defs>` + sides.reduce((inner, side) => `<g mask="url(#${id}-fade-${side}-m)">${inner}</g>`, drawing);
}

/** Ellipses "cx,cy,rx,ry,#colour[,opacity[,rotation]]" joined by ";", as SVG. */
function ellipses(list) {
    return (list ?? "").split(";").filter(Boolean).map((e) => {
        const [cx, cy, rx, ry, color, opacity = "1", rotation = "0"] = e.split(",");
        if (!color) throw new Error(`an ellipse needs "cx,cy,rx,ry,#colour": "${e}"`);
        return `<ellipse cx="${cx}" cy="${cy}" rx="${rx}" ry="${ry}" fill="${color}" opacity="${opacity}" ` +
            `transform="rotate(${rotation} ${cx} ${cy})"/>`;
    }).join("");
}

/**
 * The drawing of a picture source in the square (x, y, size). An emoji source may carry options after
 * "|": `fade:right,bottom` (or `fade:round`) dissolves the sides where the icon is cut off,
 * `recolor:#f3ad61=#fff4e0,...` changes its colours, `outline:#c9a77c` strokes its shapes, and
 * `under:` / `over:` add ellipses beneath or above it in the icon's own units, each
 * "cx,cy,rx,ry,#colour[,opacity[,rotation]]", several joined by ";" (a shine, a rounded heel).
 */
export function picture(source, x, y, size, id = "p") {
    const [main, ...options] = source.split("|");
    const [kind, value] = main.split(/:(.*)/s);
    const opts = Object.fromEntries(options.map((o) => o.split(/:(.*)/s)));
    switch (kind) {
        case "emoji": {
            const recolor = Object.fromEntries((opts.recolor ?? "").split(",").filter(Boolean).map((p) => p.split("=")));
            const icon = iconSvg(value, x, y, size, id,
                { recolor, outline: opts.outline, under: ellipses(opts.under), over: ellipses(opts.over) });
            return opts.fade ? withFade(opts.fade.split(","), x, y, size, id, icon) : icon;
        }
        case "color": return colorBlob(value, x, y, size, id);
        case "number": return numberPicture(Number(value), x, y, size);
        case "shape": return shapeSvg(value, x, y, size);
        default: throw new Error(`unknown picture source "${source}"`);
    }
}
