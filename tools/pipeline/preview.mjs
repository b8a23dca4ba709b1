// Draws one frame of a package as a picture, for a person to check the layout (rotation is left out).
//     node preview.mjs ASPECT PACKAGE [OUT.png] [SYMBOL=FRAME ...]
// e.g. node preview.mjs 1920x1080 main /tmp/menu.png Menu=33 Background=10 @CardBg=960,540
import { readFileSync } from "node:fs";
import { ASSETS, WORK } from "./lib/paths.mjs";
import { run } from "./lib/jobs.mjs";
import { PNG_OUT } from "./lib/render.mjs";

const [aspect, name, out = `${WORK}/preview-${name}.png`, ...frameArgs] = process.argv.slice(2);
const doc = JSON.parse(readFileSync(`${ASSETS}/ui/${aspect}/${name}/${name}.json`, "utf8"));
// SYMBOL=FRAME shows that movie on that frame; @SYMBOL=X,Y draws a further symbol at a place.
const frames = Object.fromEntries(frameArgs.filter((a) => !a.startsWith("@")).map((a) => a.split("=")).map(([s, f]) => [s, Number(f)]));
const extras = frameArgs.filter((a) => a.startsWith("@")).map((a) => a.slice(1).split("=")).map(([s, at]) => [s, ...at.split(",").map(Number)]);
const [W, H] = aspect.split("x").map(Number);

/** The keyframe values of `layer` on `frame`, tweens followed. */
function valuesAt(layer, frame) {
    const ks = layer.keyframes;
    let start = 1;
    for (let i = 0; i < ks.length; i++) {
        const k = ks[i], first = k.frame ?? start, dur = k.duration ?? 1;
        start = first + dur;
        if (frame < first || frame >= first + dur) continue;
        if (!k.ref) return null;
        const v = { ref: k.ref, loc: k.loc ?? [0, 0], scale: k.scale ?? [1, 1], alpha: k.alpha ?? 1 };
        const n = ks[i + 1];
        if (k.tweened && n && (n.frame ?? first + dur) === first + dur && n.ref) {
            const t = (frame - first) / dur, lerp = (a, b) => a + (b - a) * t;
            v.loc = [0, 1].map((j) => lerp(v.loc[j], (n.loc ?? [0, 0])[j]));
            v.scale = [0, 1].map((j) => lerp(v.scale[j], (n.scale ?? [1, 1])[j]));
            v.alpha = lerp(v.alpha, n.alpha ?? 1);
        }
        return v;
    }
    return null;
}

const draws = [];
function draw(symbolName, x, y, sx, sy, alpha) {
    const sym = doc.symbols[symbolName];
    if (sym.type === "image") {
        const [px, py] = sym.pivot ?? [0, 0];
        draws.push({ file: `${WORK}/ui/${aspect}/${name}/${sym.texture}.png`, x: x - px * sx, y: y - py * sy, sx, sy, alpha });
    } else if (sym.type === "movie") {
        for (const layer of sym.layers) {
            const v = valuesAt(layer, frames[symbolName] ?? 1);
            if (v) draw(v.ref, x + v.loc[0] * sx, y + v.loc[1] * sy, sx * v.scale[0], sy * v.scale[1], alpha * v.alpha);
        }
    }
}
draw(name, 0, 0, 1, 1, 1);
for (const [symbol, x, y] of extras) draw(symbol, x, y, 1, 1, 1);
const args = ["-size", `${W}x${H}`, "xc:#404040"];
for (const d of draws) {
    if (d.alpha <= 0.001 || Math.abs(d.sx) < 0.001) continue;
    const size = await run("identify", ["-format", "%w %h", d.file]);
    const [w, h] = size.split(" ").map(Number);
    args.push("(", d.file, "-resize", `${Math.max(1, Math.round(w * d.sx))}x${Math.max(1, Math.round(h * d.sy))}!`,
        "-channel", "A", "-evaluate", "multiply", String(d.alpha), "+channel", ")",
        "-geometry", `${d.x >= 0 ? "+" : ""}${Math.round(d.x)}${d.y >= 0 ? "+" : ""}${Math.round(d.y)}`, "-composite");
}
await run("convert", [...args, ...PNG_OUT, out]);
console.log(out);
