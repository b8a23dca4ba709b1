#!/usr/bin/env python3
"""Checks the headless runs of onevoice.sh: one voice at a time around the deck, and a Menu hold.

Usage: onevoice_check.py WORKDIR
Reads WORKDIR/{game,quick,hold}.jsonl and the play button's screenshot. Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, of_kind, read_png, report  # noqa: E402


def voice_starts(events):
    return [e["name"] for e in events if e["kind"] == "sound.start" and e["channel"] == "voice"]


def check_game(log):
    requests = [e for e in log if e["kind"] == "box.request" and e["ui"] == "找一找"]
    if not check(len(requests) == 1, "game: the game is asked for once"):
        return
    at = log.index(requests[0])
    moves = [e for e in log[:at] if e["kind"] == "deck.move"]
    check(moves and requests[0]["t"] - moves[-1]["t"] < 800, "game: opened while the move is under way")
    # The deck's word stops with the OK that opens the game (unless it had ended by then).
    enter = [e for e in log[:at] if e["kind"] == "key.hook" and e["hook"] == "onTVEnter"][-1]
    cut = [e for e in log[log.index(enter):at] if e["kind"] == "sound.stop" and e["name"] == "101_cn"]
    ended = [e for e in log[:at] if e["kind"] == "sound.end" and e["name"] == "101_cn"]
    check(cut or ended, "game: the deck's word stops as the game opens")
    rounds = of_kind(log, "game.round")
    if not check(rounds, "game: a round starts"):
        return
    target = str(rounds[0]["target"])
    # The game asks for its words by the category's folder, the deck by the card alone.
    after = [e for e in log[at:] if e["kind"] == "sound.start" and e["channel"] == "voice"]
    names = [e["name"] for e in after]
    check(names and names[0] == target + "_cn", f"game: the game's word comes first ({names})")
    check(all(e["name"] in (target + "_cn", target + "_en") and "/mp3/1/" in e["url"] for e in after),
          f"game: only the game's words ({[e['url'] for e in after]})")
    deck_words = [e["name"] for e in log if e["kind"] == "sound.start" and e["channel"] == "voice" and "/mp3/1/" not in e["url"]]
    check(not any(n.startswith("102_") for n in deck_words), f"game: card 2 is never said by the deck ({deck_words})")


def check_quick(log):
    rights = [e for e in log if e["kind"] == "key.hook" and e["hook"] == "onTVRight"]
    if not check(len(rights) == 4, f"quick: four Rights, not {len(rights)}"):
        return
    at = log.index(rights[0])
    # A card is said when the move to it comes to rest (0.8 s) with no later move begun: on a busy machine
    # the Rights may come further apart than the script's 150 ms, and a card then rests and is said.
    moves = [e for e in log[at:] if e["kind"] == "deck.move"]
    rested = [m["current"] for i, m in enumerate(moves) if i + 1 == len(moves) or moves[i + 1]["t"] - m["t"] >= 780]
    expected = [f"{100 + card}_{lang}" for card in rested for lang in ("cn", "en")]
    starts = voice_starts(log[at:])
    check(moves and moves[-1]["current"] == 5, "quick: the run ends on card 5")
    check([s for s in starts if s.startswith("105")] == ["105_cn", "105_en"], f"quick: card 5 said once ({starts})")
    check(all(s in expected for s in starts), f"quick: only cards that came to rest ({starts}, rested {rested})")
    stops = [e["name"] for e in log[at:] if e["kind"] == "sound.stop" and e["name"].startswith("105")]
    check(not stops, f"quick: its word is never cut ({stops})")
    shot = os.path.join(sys.argv[1], "play-focused-1920x1080.png")
    if check(os.path.exists(shot), "quick: no screenshot of the focused play button"):
        width, height, _, _ = read_png(shot)
        check((width, height) == (1920, 1080), f"quick: screenshot {width}x{height}")


def check_hold(log):
    downs = [e for e in log if e["kind"] == "key" and e["code"] == 16777234]
    if not check(downs, "hold: Menu pressed"):
        return
    at = log.index(downs[0])
    check(len(of_kind(log, "key.hold")) == 1, "hold: held once")
    check(not of_kind(log[at:], "settings.save"), "hold: nothing is saved")
    check(not [e for e in log[at:] if e["kind"] == "key.hook" and e["hook"] == "onTVMenu"], "hold: no switch")
    check(not [e for e in log[at:] if e["kind"] == "analytics" and e.get("label", "").endswith("背景音乐")],
          "hold: no sound-button event")
    closes = [e for e in log if e["kind"] == "box.close" and e["ui"] == "家长设置"]
    if not check(closes, "hold: the corner closes"):
        return
    music = [e for e in log[log.index(closes[0]):] if e["kind"].startswith("sound.") and e["channel"] == "background"]
    check(music and music[-1]["kind"] == "sound.start", f"hold: the music plays again after the corner ({music})")


def main():
    work = sys.argv[1]
    check_game(load_events(os.path.join(work, "game.jsonl")))
    check_quick(load_events(os.path.join(work, "quick.jsonl")))
    check_hold(load_events(os.path.join(work, "hold.jsonl")))
    return report()


if __name__ == "__main__":
    sys.exit(main())
