// SVG documents rendered to PNG with rsvg-convert, and PNG made into the package's JPEG form.
import { writeFileSync } from "node:fs";
import { run } from "./jobs.mjs";

export function svgDocument(width, height, content) {
    return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ` +
        `width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">${content}</svg>\n`;
}

/** Writes `svg` next to `png` and renders it at its own size. */
export async function renderSvg(svg, png) {
    const svgFile = png.replace(/\.png$/, ".svg");
    writeFileSync(svgFile, svg);
    await run("rsvg-convert", ["-f", "png", "-o", png, svgFile]);
}

/**
 * PNG to JPEG with fixed settings and no metadata, so the same picture always gives the same bytes.
 * JPEG has no transparency: anything transparent comes out white.
 */
export async function pngToJpeg(png, jpg, quality = 85) {
    await run("convert", [png, "-background", "white", "-alpha", "remove", "-strip", "-sampling-factor", "4:2:0",
        "-quality", String(quality), "-interlace", "none", jpg]);
}

/** PNG without time or date chunks (ImageMagick adds them otherwise), maximum zlib compression. */
export const PNG_OUT = ["-strip", "-define", "png:exclude-chunks=date,time", "-define", "png:compression-level=9"];
