#!/usr/bin/env python3
"""Checks the headless run of Back while the game loads (see gameload.sh).

Usage: gameload_check.py WORKDIR
Reads WORKDIR/back.jsonl and WORKDIR/word.jsonl. Standard library only.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, report  # noqa: E402

GAME = "找一找"


def check_word(log):
    """Back mid-word, then the exit box opened and closed over the menu."""
    back = next((e for e in log if e["kind"] == "deck.return"), None)
    if not check(back, "word: the deck did not close"):
        return
    later = log[log.index(back):]
    # The word plays out after the Back, but stops when the exit box covers the menu.
    box = next((e for e in later if e["kind"] == "box.open" and e["ui"] == "退出弹窗"), None)
    stops = [e for e in later if e["kind"] == "sound.stop" and e.get("name") == "101_cn"]
    ends = [e for e in later if e["kind"] == "sound.end" and e.get("name") == "101_cn"]
    check(box and (stops or ends) and (stops + ends)[0]["t"] <= box["t"],
          "word: the closed deck's word goes on under the exit box")
    again = [e for e in later if e["kind"] == "sound.start" and re.fullmatch(r"\d+_(cn|en)", e.get("name", ""))]
    check(not again, f"word: the closed deck spoke again: {[e['name'] for e in again]}")
    fails = [e for e in log if e["kind"] == "sound.fail"]
    check(not fails, f"word: sounds failed: {fails}")


def main():
    check_word(load_events(os.path.join(sys.argv[1], "word.jsonl")))
    log = load_events(os.path.join(sys.argv[1], "back.jsonl"))
    at = lambda e: log.index(e)  # noqa: E731
    kinds = lambda k: [e for e in log if e["kind"] == k]  # noqa: E731
    requests = [e for e in kinds("box.request") if e["ui"] == GAME]
    returns = kinds("deck.return")
    shown = kinds("deck.shown")
    if not check(len(requests) == 2 and len(returns) == 2 and len(shown) == 2,
                 f"two games asked for and two decks closed, not {len(requests)} and {len(returns)}"):
        return report()
    first, back, again = requests[0], returns[0], shown[1]
    opens = [e for e in kinds("box.open") if e["ui"] == GAME]
    starts = kinds("game.start")
    check(not [e for e in opens + starts if at(e) < at(back)],
          "the game opened before the Back: its load was not slow enough for the run to mean anything")
    drops = [e for e in kinds("box.drop") if e["ui"] == GAME]
    check(len(drops) == 1 and at(first) < at(drops[0]) < at(back) and drops[0]["asker"] == "主界面",
          f"the first game is dropped as the deck closes ({drops})")
    check(not [e for e in opens + starts if at(back) < at(e) < at(again)], "a game opened over the menu")
    check(len(opens) == 1 and len(starts) == 1 and at(opens[0]) > at(requests[1]),
          f"the second game opens, once ({len(opens)} openings, {len(starts)} starts)")
    check(not kinds("sound.fail"), f"sounds failed: {kinds('sound.fail')}")
    # Nothing of the closed deck is said between the Back and the deck opened again.
    words = [e for e in kinds("sound.start") if e.get("channel") == "voice" and at(back) < at(e) < at(again)]
    check(not words, f"the closed deck spoke: {[e['name'] for e in words]}")
    # The menu goes on: its music, stopped for the game, comes back with the Back.
    music = [e for e in kinds("sound.start") if e.get("name") == "a_bg" and at(first) < at(e) < at(again)]
    check(music, "the menu's music did not come back")
    return report()


if __name__ == "__main__":
    sys.exit(main())
