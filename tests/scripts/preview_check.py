#!/usr/bin/env python3
"""Checks a scripted run of the engine preview (see preview.sh): the events log and the screenshots.

Usage: preview_check.py WORKDIR
Reads WORKDIR/events.jsonl and WORKDIR/{start,right,tapped}.png. Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Shot, check, load_events, report  # noqa: E402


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
    events = load_events(work + "/events.jsonl")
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

    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
