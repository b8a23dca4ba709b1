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

# Category 1 opened, card 1 said (to the end of its last word that can load), the next card said, back to
# the menu.
DECK_SCRIPT = """await menu.action action=rest 30000
key Enter
await deck.shown type=1 20000
await sound.end name=%s 20000
key Right
await sound.end name=102_en 20000
key Back
await menu.action action=rest 20000
quit
"""
# Category 1 refused: the menu comes back at rest.
REFUSED_SCRIPT = """await menu.action action=rest 30000
key Enter
await deck.fail type=1 30000
await menu.action action=rest 20000
quit
"""

# name: (path or paths, damage, outcome). damage: "missing", "truncated" (the first half), "garbage" (as
# many random bytes), "empty" (zero bytes) or "tiny-png" (a sound 16 x 16 PNG, smaller than the regions).
# A path ending in "/*" damages every file of that folder. outcome: "fail" (status 1 before the main
# screen shows), "works", "deck" (category 1 opens all the same, each lost file named by deck.card.fail,
# the next card said) or "refused" (category 1 has nothing to show: deck.fail, the menu back at rest).
CASES = {
    "main-missing": (ASPECT + "/main", "missing", "fail"),
    "main-description-truncated": (ASPECT + "/main/main.json", "truncated", "fail"),
    "main-description-garbage": (ASPECT + "/main/main.json", "garbage", "fail"),
    "main-atlas-picture-garbage": (ASPECT + "/main/main_0.png", "garbage", "fail"),
    "main-atlas-picture-truncated": (ASPECT + "/main/main_1.png", "truncated", "fail"),
    "main-atlas-truncated": (ASPECT + "/main/main_0.xml", "truncated", "fail"),
    "main-atlas-page-too-small": (ASPECT + "/main/main_0.png", "tiny-png", "fail"),
    "card-picture-garbage": ("assets/jpg/1/101.jpg", "garbage", "deck"),
    "card-picture-truncated": ("assets/jpg/1/102.jpg", "truncated", "deck"),
    "card-picture-missing": ("assets/jpg/1/103.jpg", "missing", "deck"),
    "recording-garbage": ("assets/mp3/1/101_cn.mp3", "garbage", "deck"),
    "recording-truncated": ("assets/mp3/1/101_en.mp3", "truncated", "deck"),
    "card-picture-and-word-empty": (["assets/jpg/1/101.jpg", "assets/mp3/1/101_cn.mp3"], "empty", "deck"),
    "category-all-empty": (["assets/jpg/1/*", "assets/mp3/1/*"], "empty", "refused"),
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


def prepare(name, paths, how, outcome, rnd):
    """Makes the case's damaged copy and script; returns the damaged paths."""
    root = os.path.join(work, name)
    shutil.rmtree(root, ignore_errors=True)
    link_tree(os.path.join(source, "assets"), os.path.join(root, "assets"))
    damaged = []
    for path in [paths] if isinstance(paths, str) else paths:
        if path.endswith("/*"):
            folder = path[:-2]
            damaged += [folder + "/" + f for f in sorted(os.listdir(os.path.join(root, folder)))]
        else:
            damaged.append(path)
    for path in damaged:
        damage(root, path, how, rnd)
    english_lost = "assets/mp3/1/101_en.mp3" in damaged and how != "truncated"
    deck_script = DECK_SCRIPT % ("101_cn" if english_lost else "101_en")
    open(os.path.join(root, "run.txt"), "w").write(
        {"deck": deck_script, "refused": REFUSED_SCRIPT}.get(outcome, SCRIPT))
    return damaged


def start(name, how):
    """Starts the case's run; returns the process."""
    root = os.path.join(work, name)
    env = dict(os.environ, VELMI_INSTALL_DIR=root, VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx")
    # The traces say why a part was refused; the atlas case checks them.
    extra = ["--verbose"] if how == "tiny-png" else []
    out = open(os.path.join(root, "out.txt"), "w")
    return subprocess.Popen([velmi, "--headless", "--storage", os.path.join(root, "storage"), "--events",
                             os.path.join(root, "events.jsonl"), "--script", os.path.join(root, "run.txt")] +
                            extra, stdout=out, stderr=subprocess.STDOUT, env=env)


rnd = random.Random(20261224)
damaged_of = {name: prepare(name, paths, how, outcome, rnd) for name, (paths, how, outcome) in CASES.items()}
# Four runs at a time: each is mostly waiting for its application's time to pass.
statuses, running, waiting = {}, {}, list(CASES)
while waiting or running:
    while waiting and len(running) < 4:
        name = waiting.pop(0)
        running[name] = start(name, CASES[name][1])
    name, process = next(iter(running.items()))
    try:
        statuses[name] = process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        statuses[name] = None
    del running[name]

for name, (paths, how, outcome) in CASES.items():
    root = os.path.join(work, name)
    damaged = damaged_of[name]
    status = statuses[name]
    events_file = os.path.join(root, "events.jsonl")
    if status is None:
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
    named = sorted(e["file"] for e in events if e["kind"] == "deck.card.fail")
    if outcome in ("deck", "refused"):
        # Every file that cannot load is named once; one cut short may still decode.
        expected = sorted(p for p in damaged if how != "truncated")
        check(all(f in damaged for f in named) and all(f in named for f in expected) and
              len(set(named)) == len(named), "%s: deck.card.fail named %s, not %s" % (name, named, expected))
        check("sound.fail" not in kinds, "%s: a sound failed: %s" % (
            name, [e for e in events if e["kind"] == "sound.fail"][:2]))
    if outcome == "deck":
        check("deck.fail" not in kinds, "%s: category 1 was refused" % name)
        shown = [e for e in events if e["kind"] == "deck.shown"]
        check(len(shown) == 1 and shown[0]["type"] == 1, "%s: category 1 did not open: %s" % (name, shown))
        first = next((e for e in events if e["kind"] == "card.create" and e["index"] == 1), None)
        picture_lost = "assets/jpg/1/101.jpg" in named
        check(first is not None and first["picture"] != picture_lost,
              "%s: card 1 was built with picture=%s though 101.jpg %s" % (
                  name, first and first["picture"], "was lost" if picture_lost else "loaded"))
        said = [e["name"] for e in events if e["kind"] == "sound.start" and e["channel"] == "voice"]
        check("102_cn" in said and "102_en" in said, "%s: card 2 was not said: %s" % (name, said))
        for word in ("101_cn", "101_en"):
            check((word in said) == ("assets/mp3/1/%s.mp3" % word not in named),
                  "%s: %s said %s, lost %s" % (name, word, word in said, "assets/mp3/1/%s.mp3" % word in named))
        continue
    if outcome == "refused":
        fails = [e for e in events if e["kind"] == "deck.fail"]
        check(len(fails) == 1 and fails[0].get("reason") == "no card can be shown",
              "%s: deck.fail %s" % (name, fails))
        check("deck.shown" not in kinds, "%s: the deck was shown" % name)
        continue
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
