// The application's icon for desktops and launchers, from the package's art: the splash picture's panda on
// its sky and meadow, in a rounded square. Written to packaging/icons: a scalable SVG and PNGs of 16 to
// 512 pixels (hicolor sizes), each PNG rendered from the SVG at its own size.
import { writeFileSync } from "node:fs";
import { ROOT, WORK } from "./paths.mjs";
import { iconSvg } from "./icons.mjs";
import { PNG_OUT, svgDocument } from "./render.mjs";
import { copyIfChanged, ensureDir } from "./files.mjs";
import { run, runAll } from "./jobs.mjs";

export const APP_ID = "com.orvale.velmi";
export const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const ICONS = `${ROOT}/packaging/icons`;
const S = 512; // the drawing's own size

function iconDocument() {
    const hill = (y, amp, color) =>
        `<path d="M0 ${S} L0 ${y} Q${S * 0.25} ${y - amp} ${S * 0.5} ${y} T${S} ${y} L${S} ${S} Z" fill="${color}"/>`;
    return svgDocument(S, S,
        `<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#8FD3FF"/>` +
        `<stop offset="1" stop-color="#DDF3FF"/></linearGradient>` +
        `<clipPath id="round"><rect width="${S}" height="${S}" rx="${S * 0.22}"/></clipPath></defs>` +
        `<g clip-path="url(#round)"><rect width="${S}" height="${S}" fill="url(#sky)"/>` +
        `<circle cx="${S * 0.8}" cy="${S * 0.2}" r="${S * 0.09}" fill="#FFD54F"/>` +
        hill(S * 0.78, S * 0.08, "#B5E58C") + hill(S * 0.86, -S * 0.06, "#8ED16A") +
        iconSvg("panda", S * 0.14, S * 0.14, S * 0.72, "panda") + `</g>`);
}

export async function buildAppIcon() {
    const work = `${WORK}/appicon`;
    ensureDir(work);
    const svg = `${work}/${APP_ID}.svg`;
    writeFileSync(svg, iconDocument());
    ensureDir(`${ICONS}/scalable`);
    copyIfChanged(svg, `${ICONS}/scalable/${APP_ID}.svg`);
    await runAll(ICON_SIZES.map((size) => async () => {
        const raw = `${work}/${size}.raw.png`, png = `${work}/${size}.png`;
        await run("rsvg-convert", ["-f", "png", "-w", String(size), "-h", String(size), "-o", raw, svg]);
        await run("convert", [raw, ...PNG_OUT, `PNG32:${png}`]);
        ensureDir(`${ICONS}/${size}x${size}`);
        copyIfChanged(png, `${ICONS}/${size}x${size}/${APP_ID}.png`);
    }));
    console.log(`icon: ${APP_ID}.svg and ${ICON_SIZES.length} PNG sizes in ${ICONS}`);
}
