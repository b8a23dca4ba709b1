// Runs external tools: one at a time (run) or many side by side (runAll), one job per core.
import { spawn } from "node:child_process";
import { cpus } from "node:os";

/**
 * Runs `cmd args`; resolves with its standard output (or, with `withStderr`, with { out, err }), rejects
 * with its error output when it fails.
 */
export function run(cmd, args, { input, encoding = "utf8", withStderr = false } = {}) {
    return new Promise((resolvePromise, reject) => {
        const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"] });
        const out = [], err = [];
        child.stdout.on("data", (d) => out.push(d));
        child.stderr.on("data", (d) => err.push(d));
        child.on("error", reject);
        child.on("close", (code) => {
            const stdout = Buffer.concat(out);
            const text = encoding ? stdout.toString(encoding) : stdout;
            if (code === 0) resolvePromise(withStderr ? { out: text, err: Buffer.concat(err).toString("utf8") } : text);
            else reject(new Error(`${cmd} ${args.join(" ")} failed (${code}):\n${Buffer.concat(err)}`));
        });
        if (input !== undefined) child.stdin.end(input);
        else child.stdin.end();
    });
}

/** How many tools run at once: one per core, or VELMI_PIPELINE_JOBS on a shared machine. */
export const JOBS = Number(process.env.VELMI_PIPELINE_JOBS) || cpus().length;

/** Runs the async functions in `tasks` with at most `limit` at once; resolves with their results in order. */
export async function runAll(tasks, limit = JOBS) {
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
