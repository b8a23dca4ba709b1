// Where things stand on each stage. The code fixes some of it (the card layout, the version line, the
// waiting animation's place); the rest is laid out here so that every interactive element keeps inside the
// 5% margin that TV overscan may cut off.
export const ASPECTS = ["1920x1080", "2048x1536"];

/** The card layout around the card's origin, as the card deck draws it. */
const CARD = {
    "1920x1080": { picture: { x: -340, y: -447, size: 654 }, text: { x: -324, width: 655, height: 115, cnTop: 205, enTop: 298 } },
    "2048x1536": { picture: { x: -386, y: -520, size: 750 }, text: { x: -399, width: 770, height: 120, cnTop: 230, enTop: 345 } },
};

export function layout(aspect) {
    const [W, H] = aspect.split("x").map(Number);
    const tall = aspect === "2048x1536";
    const u = tall ? 1.1 : 1; // the taller stage draws its controls a little larger
    const tu = tall ? 1.25 : 1; // and its menu tiles larger still, to fill its height
    const margin = { x: W * 0.05, y: H * 0.05 };
    const tile = { width: Math.round(420 * tu), height: Math.round(500 * tu) };
    const slotGap = Math.round(520 * tu);
    const menuY = tall ? 780 : 560;
    const card = CARD[aspect];
    return {
        aspect, W, H, u, tu, margin,
        tile,
        // Rest positions of a page's three items (centres).
        slots: [-1, 0, 1].map((k) => ({ x: W / 2 + k * slotGap, y: menuY })),
        soundButton: { x: W - margin.x - 80 * u - 20, y: margin.y + 80 * u + 20, r: 80 * u },
        returnButton: { x: margin.x + 80 * u + 20, y: margin.y + 80 * u + 20, r: 80 * u },
        qrAnchor: { x: margin.x + 115 * u, y: margin.y + 115 * u + 10, size: Math.round(210 * u) },
        // The version line drawn by the code: x 80, y H − 43, 350 × 40.
        versionLine: { x: 80, y: H - 43, width: 350, height: 40 },
        // Decorations: mc1 and mc2 at the bottom corners, mc3 and mc4 at the top beside the card.
        decorations: tall
            ? [{ x: W - 260, y: H - 120 }, { x: 290, y: H - 130 }, { x: 470, y: 300 }, { x: W - 470, y: 300 }]
            : [{ x: W - 250, y: H - 80 }, { x: 270, y: H - 95 }, { x: 480, y: 240 }, { x: W - 480, y: 240 }],
        decorationSize: Math.round(170 * u),
        card,
        waiting: tall ? { x: 1040, y: 820 } : { x: 980, y: 590 },
    };
}
