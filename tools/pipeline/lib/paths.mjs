// Where the pipeline reads its sources, keeps its intermediate files and writes the package.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const PIPELINE = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const ROOT = resolve(PIPELINE, "../..");
export const TABLES = `${PIPELINE}/tables`;
export const ASSETS = `${ROOT}/assets`;
export const NODE_MODULES = `${PIPELINE}/node_modules`;
/** Intermediate files (renders, raw speech); never committed. */
export const WORK = resolve(process.env.VELMI_PIPELINE_WORK ?? `${ROOT}/build-content/pipeline`);
