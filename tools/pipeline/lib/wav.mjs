// Mono 16-bit PCM WAV files, read and written whole (the form espeak-ng writes and the synthesiser makes).
import { readFileSync, writeFileSync } from "node:fs";

/** The WAV's rate and samples; throws unless it is mono 16-bit PCM. */
export function readWav(file) {
    const data = readFileSync(file);
    if (data.toString("ascii", 0, 4) !== "RIFF" || data.toString("ascii", 8, 12) !== "WAVE")
        throw new Error(`${file} is not a WAV file`);
    let rate = 0;
    for (let at = 12; at + 8 <= data.length;) {
        const id = data.toString("ascii", at, at + 4);
        const size = data.readUInt32LE(at + 4);
        if (id === "fmt ") {
            if (data.readUInt16LE(at + 8) !== 1 || data.readUInt16LE(at + 10) !== 1 || data.readUInt16LE(at + 22) !== 16)
                throw new Error(`${file} is not mono 16-bit PCM`);
            rate = data.readUInt32LE(at + 12);
        } else if (id === "data") {
            // espeak-ng streams its output, so the data size may be unset: take what the file holds.
            const end = Math.min(data.length, size && size !== 0xffffffff ? at + 8 + size : data.length);
            const samples = new Int16Array((end - at - 8) >> 1);
            for (let i = 0; i < samples.length; i++) samples[i] = data.readInt16LE(at + 8 + 2 * i);
            return { rate, samples };
        }
        at += 8 + size + (size & 1);
    }
    throw new Error(`${file} holds no samples`);
}

/** Writes 16-bit samples (an Int16Array, or numbers from -1 to 1 clipped to full scale) as a mono WAV. */
export function writeWav(file, rate, samples) {
    const data = Buffer.alloc(samples.length * 2);
    const int = samples instanceof Int16Array;
    samples.forEach((v, i) =>
        data.writeInt16LE(int ? v : Math.round(Math.max(-1, Math.min(1, v)) * 32767), i * 2));
    const header = Buffer.alloc(44);
    header.write("RIFF", 0);
    header.writeUInt32LE(36 + data.length, 4);
    header.write("WAVEfmt ", 8);
    header.writeUInt32LE(16, 16);
    header.writeUInt16LE(1, 20); // PCM
    header.writeUInt16LE(1, 22); // mono
    header.writeUInt32LE(rate, 24);
    header.writeUInt32LE(rate * 2, 28);
    header.writeUInt16LE(2, 32);
    header.writeUInt16LE(16, 34);
    header.write("data", 36);
    header.writeUInt32LE(data.length, 40);
    writeFileSync(file, Buffer.concat([header, data]));
}
