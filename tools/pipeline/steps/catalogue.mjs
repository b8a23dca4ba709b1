// The card catalogue assets/card.xml: a byte-order mark, the XML declaration, root Card and one empty Item
// per card, grouped by category in ascending Id with a blank line between groups. Besides the card's
// category, Id and words, each Item has PY: the Chinese word's pinyin with tone marks, from the same
// reading the voice speaks.
import { ASSETS } from "../lib/paths.mjs";
import { readCards } from "../lib/tables.mjs";
import { writeIfChanged } from "../lib/files.mjs";
import { cardReading, toneMarked } from "../lib/readings.mjs";

function attr(text) {
    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

export function catalogueXml(cards) {
    const lines = ["\uFEFF<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<Card>"];
    let type = 0;
    for (const c of cards) {
        if (type !== 0 && c.type !== type) lines.push("");
        type = c.type;
        lines.push(`  <Item Type="${c.type}" Id="${c.id}" CN="${attr(c.cn)}" EN="${attr(c.en)}" PY="${attr(toneMarked(cardReading(c)))}" />`);
    }
    lines.push("</Card>", "");
    return lines.join("\n");
}

export async function build() {
    const cards = readCards();
    writeIfChanged(`${ASSETS}/card.xml`, catalogueXml(cards));
    console.log(`catalogue: ${cards.length} cards`);
}
