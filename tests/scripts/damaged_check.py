#!/usr/bin/env python3
"""Runs and checks the starts on damaged copies of the package (see damaged.sh).

Usage: damaged_check.py VELMI SOURCE_DIR WORKDIR
Each case is a copy of SOURCE_DIR/assets (links to the files, the damaged one written anew) under
WORKDIR/<case>/assets. Standard library only.
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, report  # noqa: E402

velmi, source, work = sys.argv[1:4]
ASPECT = "assets/ui/1920x1080"
SCRIPT = """wait 2500
key Enter
wait 3500
key Back
wait 1500
key Right
wait 400
key Left
wait 400
quit
"""

# name: (path, damage, outcome). damage: "missing", "truncated" (the first half), "garbage" (as many
# random bytes), "empty" (zero bytes) or "tiny-png" (a sound 16 x 16 PNG, smaller than the regions). outcome: "fail" (status 1 before the main screen shows) or "works".
CASES = {
    "main-missing": (ASPECT + "/main", "missing", "fail"),
    "main-description-truncated": (ASPECT + "/main/main.json", "truncated", "fail"),
    "main-description-garbage": (ASPECT + "/main/main.json", "garbage", "fail"),
    "main-atlas-picture-garbage": (ASPECT + "/main/main_0.png", "garbage", "fail"),
    "main-atlas-picture-truncated": (ASPECT + "/main/main_1.png", "truncated", "fail"),
    "main-atlas-truncated": (ASPECT + "/main/main_0.xml", "truncated", "fail"),
    "main-atlas-page-too-small": (ASPECT + "/main/main_0.png", "tiny-png", "fail"),
    "card-picture-garbage": ("assets/jpg/1/101.jpg", "garbage", "works"),
    "card-picture-truncated": ("assets/jpg/1/102.jpg", "truncated", "works"),
    "card-picture-missing": ("assets/jpg/1/103.jpg", "missing", "works"),
    "recording-garbage": ("assets/mp3/1/101_cn.mp3", "garbage", "works"),
    "recording-truncated": ("assets/mp3/1/101_en.mp3", "truncated", "works"),
    "catalogue-missing": ("assets/card.xml", "missing", "fail"),
    "catalogue-truncated": ("assets/card.xml", "truncated", "works"),
    "catalogue-garbage": ("assets/card.xml", "garbage", "works"),
}


def link_tree(src, dst):
    os.makedirs(dst, exist_ok=True)
    for name in os.listdir(src):
        s, d = os.path.join(src, name), os.path.join(dst, name)
        if os.path.isdir(s):
            link_tree(s, d)
        else:
            os.symlink(s, d)


def tiny_png(width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\x00" + b"\x80\x80\x80\xff" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def damage(root, path, how, rnd):
    target = os.path.join(root, path)
    original = os.path.realpath(target)
    if os.path.isdir(target) and not os.path.islink(target):
        shutil.rmtree(target)
        return
    data = open(original, "rb").read()
    os.remove(target)
    if how == "truncated":
        open(target, "wb").write(data[: len(data) // 2])
    elif how == "garbage":
        open(target, "wb").write(bytes(rnd.getrandbits(8) for _ in range(len(data))))
    elif how == "empty":
        open(target, "wb").close()
    elif how == "tiny-png":
        open(target, "wb").write(tiny_png(16, 16))


rnd = random.Random(20261224)
for name, (path, how, outcome) in CASES.items():
    root = os.path.join(work, name)
    shutil.rmtree(root, ignore_errors=True)
    link_tree(os.path.join(source, "assets"), os.path.join(root, "assets"))
    damage(root, path, how, rnd)
    script = os.path.join(root, "run.txt")
    open(script, "w").write(SCRIPT)
    events_file = os.path.join(root, "events.jsonl")
    env = dict(os.environ, VELMI_INSTALL_DIR=root, VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx")
    with open(os.path.join(root, "out.txt"), "w") as out:
        try:
            # The traces say why a part was refused; the atlas case checks them.
            extra = ["--verbose"] if how == "tiny-png" else []
            status = subprocess.run([velmi, "--headless", "--storage", os.path.join(root, "storage"),
                                     "--events", events_file, "--script", script] + extra,
                                    stdout=out, stderr=subprocess.STDOUT, env=env, timeout=120).returncode
        except subprocess.TimeoutExpired:
            check(False, "%s: still running after 120 s" % name)
            continue
    text = open(os.path.join(root, "out.txt"), encoding="utf-8", errors="replace").read()
    events = load_events(events_file) if os.path.exists(events_file) else []
    kinds = [e["kind"] for e in events]
    print("%s: status %d" % (name, status))
    if outcome == "fail":
        check(status == 1, "%s: status %d, not 1" % (name, status))
        check("velmi: " in text, "%s: no message says why the start failed" % name)
        check("screen.startup" not in kinds, "%s: a main screen started" % name)
        if how == "tiny-png":
            check(re.search(r'SubTexture "[^"]+" .* lies outside its page', text),
                  "%s: no message names the region outside the page" % name)
        continue
    check(status == 0, "%s: status %d, not 0\n%s" % (name, status, text[-2000:]))
    check("screen.startup" in kinds, "%s: the main screen never started" % name)
    # key.hook comes as the key is handed on, before the focus event it gives.
    keys = [i for i, e in enumerate(events) if e["kind"] == "key.hook" and e["code"] in (37, 39)]
    if check(len(keys) == 2, "%s: %d of the last two keys arrived" % (name, len(keys))):
        focus_after = [e for e in events[keys[0]:] if e["kind"] == "focus"]
        check(len(focus_after) >= 2, "%s: the last two keys gave %d focus events" % (name, len(focus_after)))
    if name.startswith("catalogue"):
        # No cards to show: the deck fails and the menu comes back at rest.
        enter = next((i for i, e in enumerate(events) if e["kind"] == "key" and e["code"] == 13), None)
        later = events[enter:] if enter is not None else []
        check(any(e["kind"] == "menu.action" and e["action"] == "rest" for e in later),
              "%s: the menu did not come back at rest after Enter" % name)

sys.exit(report())
