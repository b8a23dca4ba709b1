// The animation packages assets/ui/{aspect}/{main,loading,waiting,dialog,game,corner} for both stage sizes.
import { ASSETS, WORK } from "../lib/paths.mjs";
import { readCategories } from "../lib/tables.mjs";
import { AnimPackage } from "../lib/anim/package.mjs";
import { ASPECTS, layout } from "../lib/anim/layout.mjs";
import { dialogPackage, loadingPackage, mainPackage, waitingPackage } from "../lib/anim/screens.mjs";
import { cornerPackage, gamePackage } from "../lib/anim/extras.mjs";

const PACKAGES = { main: mainPackage, loading: loadingPackage, waiting: waitingPackage, dialog: dialogPackage,
    game: gamePackage, corner: cornerPackage };

export async function build() {
    const categories = readCategories();
    const summary = [];
    for (const aspect of ASPECTS) {
        const L = layout(aspect);
        for (const [name, fill] of Object.entries(PACKAGES)) {
            const pkg = new AnimPackage(name, `${WORK}/ui/${aspect}/${name}`);
            fill(pkg, L, categories);
            const pages = await pkg.write(`${ASSETS}/ui/${aspect}/${name}`);
            summary.push(`${aspect}/${name}: ${pages.map((p) => `${p.width}x${p.height}`).join(" ")}`);
        }
    }
    console.log(`anim: ${summary.join(", ")}`);
}
