// The card pictures assets/jpg/T/Id.jpg: 750 × 750 JPEGs, the card's drawing centred on its category's soft
// background colour.
import { ASSETS, WORK } from "../lib/paths.mjs";
import { readCards, readCategories } from "../lib/tables.mjs";
import { lighter, picture } from "../lib/drawings.mjs";
import { pngToJpeg, renderSvg, svgDocument } from "../lib/render.mjs";
import { copyIfChanged, ensureDir } from "../lib/files.mjs";
import { runAll } from "../lib/jobs.mjs";

export const PICTURE_SIZE = 750;
const ART_SIZE = 560;

/**
 * A soft background: the category colour, lighter towards the centre. `centre` is the colour at the very
 * middle (white for the screens; the cards use a light tint of the colour, because a white spot behind a
 * drawing shows in every gap between its shapes as if cut out of it).
 */
export function softBackground(color, size, id = "bg", centre = "#FFFFFF") {
    return `<defs><radialGradient id="${id}" cx="0.5" cy="0.45" r="0.7"><stop offset="0" stop-color="${centre}"/>` +
        `<stop offset="0.25" stop-color="${color}" stop-opacity="0.55"/><stop offset="1" stop-color="${color}"/>` +
        `</radialGradient></defs><rect width="${size}" height="${size}" fill="url(#${id})"/>`;
}

export function cardSvg(card, background) {
    const at = (PICTURE_SIZE - ART_SIZE) / 2;
    return svgDocument(PICTURE_SIZE, PICTURE_SIZE,
        softBackground(background, PICTURE_SIZE, "bg", lighter(background, 0.4)) + picture(card.picture, at, at, ART_SIZE, `c${card.id}`));
}

export async function build() {
    const backgrounds = new Map(readCategories().map((c) => [c.type, c.background]));
    const work = `${WORK}/pictures`;
    ensureDir(work);
    const cards = readCards();
    await runAll(cards.map((card) => async () => {
        const png = `${work}/${card.id}.png`;
        await renderSvg(cardSvg(card, backgrounds.get(card.type)), png);
        await pngToJpeg(png, `${work}/${card.id}.jpg`);
        copyIfChanged(`${work}/${card.id}.jpg`, `${ASSETS}/jpg/${card.type}/${card.id}.jpg`);
    }));
    console.log(`pictures: ${cards.length}`);
}
