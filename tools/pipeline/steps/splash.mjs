// The splash pictures assets/ui/{aspect}/tolvera.png (the channel's) and logo.png, at stage size, and the
// QR picture assets/ui/qrcode.jpg of the application's web address (settings.json).
import { readFileSync } from "node:fs";
import { ASSETS, PIPELINE, WORK } from "../lib/paths.mjs";
import { ASPECTS, layout } from "../lib/anim/layout.mjs";
import { landscape, text } from "../lib/anim/art.mjs";
import { iconSvg } from "../lib/icons.mjs";
import { PNG_OUT, pngToJpeg, renderSvg, svgDocument } from "../lib/render.mjs";
import { copyIfChanged, ensureDir } from "../lib/files.mjs";
import { run, runAll } from "../lib/jobs.mjs";

export const SETTINGS = JSON.parse(readFileSync(`${PIPELINE}/settings.json`, "utf8"));
const FRIENDS = ["panda", "rabbit", "red-apple", "bus", "teddy-bear", "sunflower"];

/** The title "Velmi" with its Chinese and English line, friends around it; the channel's name under it. */
function splashSvg(L, channel) {
    const { W, H, u } = L;
    const size = 170 * u;
    const friends = FRIENDS.map((name, i) => {
        const x = W / 2 + (i - (FRIENDS.length - 1) / 2) * 230 * u - size / 2;
        const y = H * 0.66 + (i % 2 ? -30 : 10) * u;
        return iconSvg(name, x, y, size, `f${i}`);
    }).join("");
    const letters = ["#FF6F61", "#FF9F43", "#43A047", "#1E88E5", "#8E24AA"];
    const title = [..."Velmi"].map((ch, i) => `<tspan fill="${letters[i]}">${ch}</tspan>`).join("");
    return svgDocument(W, H, landscape({ ...L, versionLine: { x: -1000, y: -1000, width: 0, height: 0 } }) +
        `<text x="${W / 2}" y="${H * 0.42}" font-family="Noto Sans CJK SC" font-weight="bold" font-size="${230 * u}" ` +
        `text-anchor="middle" stroke="#FFFFFF" stroke-width="${22 * u}" paint-order="stroke" stroke-linejoin="round">${title}</text>` +
        text(W / 2, H * 0.55, 64 * u, "看图识字 · Picture Words", { stroke: "#FFFFFF" }) + friends +
        (channel ? text(W / 2, H - 60 * u, 44 * u, channel, { fill: "#FFFFFF", stroke: "#5A8F3A" }) : ""));
}

async function splashes(work) {
    const tasks = [];
    for (const aspect of ASPECTS) {
        const L = layout(aspect);
        for (const [file, channel] of [[SETTINGS.channel.toLowerCase(), SETTINGS.channel], ["logo", null]]) {
            tasks.push(async () => {
                const raw = `${work}/${aspect}-${file}.raw.png`, png = `${work}/${aspect}-${file}.png`;
                await renderSvg(splashSvg(L, channel), raw);
                // A palette of 256 colours keeps the full-stage pictures small; the art is flat enough.
                await run("convert", [raw, "-dither", "None", "-colors", "256", ...PNG_OUT, `PNG8:${png}`]);
                copyIfChanged(png, `${ASSETS}/ui/${aspect}/${file}.png`);
            });
        }
    }
    await runAll(tasks);
}

async function qrCode(work) {
    const png = `${work}/qrcode.png`;
    // Level M, 10 pixels a module and a quiet zone of 3 modules; no time chunk in the PNG.
    await run("qrencode", ["-l", "M", "-s", "10", "-m", "3", "-o", png, SETTINGS.webAddress]);
    await pngToJpeg(png, `${work}/qrcode.jpg`, 92);
    copyIfChanged(`${work}/qrcode.jpg`, `${ASSETS}/ui/qrcode.jpg`);
}

export async function build() {
    const work = `${WORK}/splash`;
    ensureDir(work);
    await Promise.all([splashes(work), qrCode(work)]);
    console.log(`splash: ${ASPECTS.length * 2} pictures and the QR code of ${SETTINGS.webAddress}`);
}
