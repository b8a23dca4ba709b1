// Regenerates the application package under assets/ from the tables in tables/.
//     node build.mjs            every step, in order
//     node build.mjs font sounds  only those steps
const STEPS = ["catalogue", "font", "speech", "sounds", "pictures", "anim", "splash", "icon", "credits"];

const wanted = process.argv.slice(2);
for (const w of wanted) if (!STEPS.includes(w)) throw new Error(`unknown step "${w}"; steps: ${STEPS.join(", ")}`);
for (const step of STEPS) {
    if (wanted.length && !wanted.includes(step)) continue;
    const started = Date.now();
    const { build } = await import(`./steps/${step}.mjs`);
    await build();
    console.log(`${step}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
}
