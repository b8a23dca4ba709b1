// Runs external tools: one at a time (run) or many side by side (runAll), one job per core.
import { spawn } from "node:child_process";
import { cpus } from "node:os";

/** Runs `cmd args`; resolves with its standard output, rejects with its error output when it fails. */
export function run(cmd, args, { input, encoding = "utf8" } = {}) {
    return new Promise((resolvePromise, reject) => {
        const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"] });
        const out = [], err = [];
        child.stdout.on("data", (d) => out.push(d));
        child.stderr.on("data", (d) => err.push(d));
        child.on("error", reject);
        child.on("close", (code) => {
            const stdout = Buffer.concat(out);
            if (code === 0) resolvePromise(encoding ? stdout.toString(encoding) : stdout);
            else reject(new Error(`${cmd} ${args.join(" ")} failed (${code}):\n${Buffer.concat(err)}`));
        });
        if (input !== undefined) child.stdin.end(input);
        else child.stdin.end();
    });
}

/** Runs the async functions in `tasks` with at most `limit` at once; resolves with their results in order. */
export async function runAll(tasks, limit = cpus().length) {
    const results = new Array(tasks.length);
    let next = 0;
    async function worker() {
        while (next < tasks.length) {
            const i = next++;
            results[i] = await tasks[i]();
        }
    }
    await Promise.all(Array.from({ length: Math.min(limit, tasks.length) }, worker));
    return results;
}
