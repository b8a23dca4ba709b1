#!/usr/bin/env python3
"""Checks a scripted run of the engine preview (see preview.sh): the events log and the screenshots.

Usage: preview_check.py WORKDIR
Reads WORKDIR/events.jsonl and WORKDIR/{start,right,tapped}.png. Standard library only.
"""
import json
import struct
import sys
import zlib


def read_png(path):
    """Returns (width, height, channels, rows) of an 8-bit RGB or RGBA PNG; rows are bytearrays."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, width = 8, bytearray(), None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError("%s: unsupported PNG (depth %d, colour type %d)" % (path, depth, color))
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        c = channels
        if kind == 1:
            for i in range(c, stride):
                line[i] = (line[i] + line[i - c]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - c] if i >= c else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - c] if i >= c else 0
                b = prev[i]
                d = prev[i - c] if i >= c else 0
                p = a + b - d
                pa, pb, pd = abs(p - a), abs(p - b), abs(p - d)
                pred = a if pa <= pb and pa <= pd else (b if pb <= pd else d)
                line[i] = (line[i] + pred) & 255
        elif kind != 0:
            raise ValueError("%s: bad filter %d in row %d" % (path, kind, y))
        rows.append(line)
        prev = line
    return width, height, channels, rows


class Shot:
    def __init__(self, path):
        self.path = path
        self.width, self.height, self.channels, self.rows = read_png(path)

    def at(self, x, y):
        i = x * self.channels
        return tuple(self.rows[y][i:i + 3])


failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def near(c, want, tol, what):
    check(all(abs(a - b) <= tol for a, b in zip(c, want)), "%s: %s, wanted %s ± %d" % (what, c, want, tol))


def glows(shot, x, y, what):
    """The pixel at (x, y) is tinted purple against the background of its row (the gradient is vertical)."""
    c, bg = shot.at(x, y), shot.at(20, y)
    check(c[0] - bg[0] > 25 and bg[1] - c[1] > 20, "%s: no glow at (%d, %d): %s on %s" % (what, x, y, c, bg))


def plain(shot, x, y, what):
    c, bg = shot.at(x, y), shot.at(20, y)
    near(c, bg, 3, "%s: background at (%d, %d)" % (what, x, y))


def main(work):
    events = [json.loads(line) for line in open(work + "/events.jsonl", encoding="utf-8") if line.strip()]
    kinds = [e["kind"] for e in events]
    check(kinds and kinds[0] == "frame", "the first event is not frame: %s" % kinds[:3])
    check(kinds and kinds[-1] == "quit", "the last event is not quit: %s" % kinds[-3:])
    for kind in ("frame", "key", "touch", "screenshot", "quit"):
        check(kind in kinds, "no %s event" % kind)
    if all(k in kinds for k in ("frame", "key", "touch", "screenshot", "quit")):
        order = [kinds.index(k) for k in ("frame", "screenshot", "key", "touch")]
        check(order == sorted(order), "events out of order: %s" % kinds)
    times = [e["t"] for e in events]
    check(times == sorted(times), "times go backwards: %s" % times)
    frame = events[0] if events else {}
    check(frame.get("window") == {"width": 1920, "height": 1080}, "frame window: %s" % frame.get("window"))
    check(frame.get("viewport", {}).get("width") == 1920, "frame viewport: %s" % frame.get("viewport"))
    keys = [e for e in events if e["kind"] == "key"]
    check([k["code"] for k in keys] == [39], "keys: %s" % keys)
    touches = [(e["phase"], e["x"], e["y"]) for e in events if e["kind"] == "touch"]
    check(touches == [("began", 1440, 600), ("ended", 1440, 600)], "touches: %s" % touches)
    shots = [e["file"].rsplit("/", 1)[-1] for e in events if e["kind"] == "screenshot"]
    check(shots == ["start.png", "right.png", "tapped.png"], "screenshots: %s" % shots)

    start = Shot(work + "/start.png")
    check((start.width, start.height) == (1920, 1080), "start.png is %dx%d" % (start.width, start.height))
    near(start.at(5, 5), (0x1E, 0x3A, 0x5F), 6, "gradient top")
    near(start.at(5, 1075), (0x89, 0xC4, 0xE1), 6, "gradient bottom")
    near(start.at(1780, 120), (0xFF, 0xD2, 0x3F), 2, "the sun image")
    near(start.at(288, 408), (0xF2, 0x8C, 0x28), 2, "tile 1, focused at 1.2")
    glows(start, 258, 600, "start")
    plain(start, 770, 600, "start, tile 2 unfocused")

    right = Shot(work + "/right.png")
    glows(right, 738, 600, "after Right")
    plain(right, 258, 600, "after Right, tile 1")
    plain(right, 288, 408, "after Right, tile 1 back at 1.0")
    near(right.at(768, 408), (0x4C, 0xAF, 0x50), 2, "after Right, tile 2 at 1.2")

    tapped = Shot(work + "/tapped.png")
    glows(tapped, 1218, 600, "after the tap")
    plain(tapped, 738, 600, "after the tap, tile 2")
    near(tapped.at(1248, 408), (0x3F, 0x7F, 0xBF), 2, "after the tap, tile 3 bounced back to 1.2")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
