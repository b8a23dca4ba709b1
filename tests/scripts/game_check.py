#!/usr/bin/env python3
"""Checks the headless runs of the listen-and-find game and the parents' corner (see game.sh).

Usage: game_check.py WORKDIR
Reads WORKDIR/{remote,touch}.jsonl and the screenshots. Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, read_png, report  # noqa: E402


def check_game(name, log):
    kinds = lambda k: [e for e in log if e["kind"] == k]  # noqa: E731
    check(len(kinds("game.start")) == 1 and kinds("game.start")[0]["type"] == 1, f"{name}: one game of category 1")
    rounds = kinds("game.round")
    if not check(len(rounds) == 5, f"{name}: five rounds, not {len(rounds)}"):
        return
    last_target = None
    stars = 0
    for r in rounds:
        choices, target = r["choices"], r["target"]
        check(len(set(choices)) == 3 and target in choices, f"{name}: round {r['round']} offers {choices}")
        check(all(100 < c < 200 for c in choices), f"{name}: cards of category 1 in round {r['round']}")
        check(target != last_target, f"{name}: the same target twice in a row")
        last_target = target
        start = log.index(r)
        following = [e for e in log[start + 1:] if e["kind"] in ("game.round", "game.end")]
        stop = log.index(following[0]) if following else len(log)
        picks = [e for e in log[start:stop] if e["kind"] == "game.pick"]
        check(all(p["id"] in choices for p in picks), f"{name}: a pick outside the round's pictures")
        check(picks and picks[-1]["right"] and picks[-1]["id"] == target,
              f"{name}: round {r['round']} ends on the target")
        check(all(not p["right"] for p in picks[:-1]), f"{name}: a right pick that did not end the round")
        stars += 1 if len(picks) == 1 else 0
    targets = [r["target"] for r in rounds]
    check(len(set(targets)) == 5, f"{name}: five different words ({targets})")
    end = kinds("game.end")
    check(len(end) == 1 and end[0]["stars"] == stars, f"{name}: the result is {end} for {stars} first picks")
    saved = [e["settings"].get("findStars") for e in kinds("settings.save") if "findStars" in e["settings"]]
    if stars > 0:
        # A dictionary with number keys is written as a list of [key, value] pairs.
        best = dict((str(k), v) for k, v in saved[-1]) if saved else {}
        check(best.get("1") == stars, f"{name}: the best result is kept ({saved})")
    closes = [e for e in kinds("box.close") if e["ui"] == "找一找"]
    check(len(closes) == 1, f"{name}: the game box closes once")
    opens = [e for e in kinds("box.open") if e["ui"] == "家长设置"]
    check(len(opens) == 1, f"{name}: the corner opens once")


def check_png(path):
    if not check(os.path.exists(path), f"no screenshot {path}"):
        return
    width, height, _, _ = read_png(path)
    check(width >= 1920 and height >= 1080, f"{path}: {width}x{height}")


def main():
    work = sys.argv[1]
    remote = load_events(os.path.join(work, "remote.jsonl"))
    touch = load_events(os.path.join(work, "touch.jsonl"))
    check_game("remote", remote)
    check_game("touch", touch)
    holds = [e for e in remote if e["kind"] == "key.hold"]
    check(len(holds) == 1, "remote: Menu held once")
    corner = [e for e in remote if e["kind"] == "settings.save" and "parentSettings" in e["settings"]]
    check(corner and corner[-1]["settings"]["parentSettings"].get("pinyin") is True, "remote: pinyin switched on")
    music = [e["settings"]["backgroundMp3"] for e in remote if e["kind"] == "settings.save"]
    check(music and music[-1] is True, "remote: a Menu hold leaves the music as it was")
    for f in ["round-1920x1080", "results-1920x1080", "corner-1920x1080", "card-pinyin-1920x1080",
              "menu-stars-1920x1080", "round-2048x1536", "results-2048x1536", "corner-2048x1536"]:
        check_png(os.path.join(work, f + ".png"))
    return report()


if __name__ == "__main__":
    sys.exit(main())
