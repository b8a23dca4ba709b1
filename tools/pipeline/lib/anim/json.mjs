// Writes an animation description readably: one line per symbol header, layer and keyframe, so that a
// diff of two runs shows what moved.
function line(value) {
    return JSON.stringify(value);
}

export function describe(doc) {
    const out = ["{"];
    out.push(`  "format": ${line(doc.format)}, "version": ${doc.version}, "fps": ${doc.fps},`);
    out.push(`  "atlases": ${line(doc.atlases)},`);
    out.push(`  "symbols": {`);
    const names = Object.keys(doc.symbols);
    names.forEach((name, i) => {
        const sym = doc.symbols[name];
        const comma = i < names.length - 1 ? "," : "";
        if (sym.type !== "movie") {
            out.push(`    ${line(name)}: ${line(sym)}${comma}`);
            return;
        }
        const { layers, ...head } = sym;
        const headText = line(head).slice(1, -1);
        out.push(`    ${line(name)}: { ${headText}, "layers": [`);
        layers.forEach((layer, li) => {
            out.push(`      { "name": ${line(layer.name)}, "keyframes": [`);
            layer.keyframes.forEach((k, ki) => out.push(`        ${line(k)}${ki < layer.keyframes.length - 1 ? "," : ""}`));
            out.push(`      ] }${li < layers.length - 1 ? "," : ""}`);
        });
        out.push(`    ] }${comma}`);
    });
    out.push("  }", "}", "");
    return out.join("\n");
}
