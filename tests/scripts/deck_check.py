#!/usr/bin/env python3
"""Checks the headless runs of the card deck (see deck.sh): the events logs and the screenshots.

Usage: deck_check.py WORKDIR SOURCE_DIR
Reads WORKDIR/{wide,square}.jsonl and the screenshots WORKDIR/card-1920x1080.png, card-2048x1536.png and
back-1920x1080.png; SOURCE_DIR is the repository, whose recordings give the lengths of the words.
Standard library only.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, of_kind, read_png, report  # noqa: E402


RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def mp3_ms(path):
    """Length in ms of an MP3 with a Xing/Info frame, less the encoder's delay and padding (as the
    application's decoder plays it)."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    if data[:3] == b"ID3":
        pos = 10 + ((data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9])
    while not (data[pos] == 0xFF and data[pos + 1] & 0xE0 == 0xE0):
        pos += 1
    header = struct.unpack(">I", data[pos:pos + 4])[0]
    version = (header >> 19) & 3
    mpeg1 = version == 3
    rate = RATES[version][(header >> 10) & 3]
    mono = ((header >> 6) & 3) == 3
    side = (17 if mono else 32) if mpeg1 else (9 if mono else 17)
    tag = pos + 4 + side
    if data[tag:tag + 4] not in (b"Xing", b"Info"):
        raise ValueError(path + ": no Xing/Info frame")
    flags = struct.unpack(">I", data[tag + 4:tag + 8])[0]
    frames = struct.unpack(">I", data[tag + 8:tag + 12])[0]
    lame = tag + 8 + sum(n for bit, n in ((1, 4), (2, 4), (4, 100), (8, 4)) if flags & bit)
    d = data[lame + 21:lame + 24]
    delay, padding = (d[0] << 4) | (d[1] >> 4), ((d[1] & 0xF) << 8) | d[2]
    return (frames * (1152 if mpeg1 else 576) - delay - padding) * 1000.0 / rate


def voice(events):
    return [e for e in events if e["kind"].startswith("sound.") and e.get("channel") == "voice"]


def pronounced(events, after, card, source):
    """Checks that card `card` was pronounced after time `after`: its Chinese word started (maybe several
    times at one moment, one start per tween of a move), ended, and its English word started 200 ms after
    the end. Returns the time of the English start, or None."""
    sounds = [e for e in voice(events) if e["t"] >= after]
    cn, en = "%d_cn" % card, "%d_en" % card
    starts = [e for e in sounds if e["kind"] == "sound.start"]
    if not check(starts and starts[0]["name"] == cn, "after %.0f ms the first word is not %s: %s" %
                 (after, cn, [e["name"] for e in starts[:3]])):
        return None
    ends = [e for e in sounds if e["kind"] == "sound.end" and e["name"] == cn]
    en_starts = [e for e in starts if e["name"] == en]
    if not check(ends and en_starts, "%s did not end or %s did not start" % (cn, en)):
        return None
    cn_start = max(e["t"] for e in starts if e["name"] == cn and e["t"] < ends[0]["t"])
    check(len([e for e in en_starts if e["t"] < en_starts[0]["t"] + 1000]) == 1, "%s started twice" % en)
    check(en_starts[0]["t"] > ends[0]["t"], "%s started before %s ended" % (en, cn))
    # The logged times are those of the calls and of the end notification, which comes a mix period or
    # two after the last sample; the English start is timed on the engine's clock from the Chinese word's
    # real end. The distance between the two calls, less the Chinese word's length, is therefore the 200
    # ms give or take the device's latency and pace, which the dummy driver keeps only roughly on a busy
    # machine: it never runs ahead of the wall clock, but falls behind it under load (100 ms either way
    # were seen at a load of 35 on 15 cores, 300 ms late at a load of 60). Hence the early bound is close
    # and the late one wide: this run shows that the English word follows the Chinese one, once and about
    # when it should; the exact gap is tested on the manual clock and measured on the mixed output by the
    # sound timing test.
    length = mp3_ms(os.path.join(source, "assets/mp3/%d/%s.mp3" % (card // 100, cn)))
    gap = en_starts[0]["t"] - cn_start - length
    after_end = en_starts[0]["t"] - ends[0]["t"]
    check(100 <= gap <= 1200, "%s: %.1f ms from the end of %s (%.0f ms long) to %s" % (card, gap, cn, length, en))
    check(after_end <= 1000, "%s: %s started %.1f ms after the end of %s was reported" % (card, en, after_end, cn))
    print("card %d: %s %.0f ms long; %s called %.1f ms after its end, %.1f ms after its end was reported" %
          (card, cn, length, en, gap, after_end))
    return en_starts[0]["t"]


def check_wide(work, source):
    events = load_events(work + "/wide.jsonl")
    times = [e["t"] for e in events]
    check(times == sorted(times), "times go backwards")
    enter = [e for e in of_kind(events, "key") if e["code"] == 13]
    loads, shown = of_kind(events, "deck.load"), of_kind(events, "deck.shown")
    if not check(len(loads) == 1 and len(shown) == 1 and enter, "loads %s, shown %s" % (loads, shown)):
        return
    # Category 4's size is the catalogue's: three files per card.
    with open(os.path.join(source, "assets", "card.xml"), encoding="utf-8-sig") as f:
        count = f.read().count('Type="4"')
    check(loads[0]["type"] == 4 and loads[0]["files"] == 3 * count, "deck.load: %s" % loads[0])
    check(shown[0]["type"] == 4 and shown[0]["max"] == count, "deck.shown: %s" % shown[0])
    focus_at_ok = [e for e in of_kind(events, "focus") if e["t"] <= loads[0]["t"]][-1]
    check(focus_at_ok["index"] == 3 and focus_at_ok["name"] == "mcItem4", "focus at OK: %s" % focus_at_ok)
    t_shown = shown[0]["t"]
    print("deck shown %.0f ms after OK" % (t_shown - loads[0]["t"]))

    check([e["index"] for e in of_kind(events, "card.create")] == [1, 2, 3], "cards made: %s" % of_kind(events, "card.create"))
    check([e["index"] for e in of_kind(events, "card.destroy")] == [3, 2, 1], "cards released: %s" %
          of_kind(events, "card.destroy"))
    moves = of_kind(events, "deck.move")
    check([e["current"] for e in moves] == [2, 1], "moves: %s" % moves)
    first = voice(events)
    first = [e for e in first if e["kind"] == "sound.start" and e["t"] >= t_shown]
    if check(first, "nothing pronounced after the deck was shown"):
        # Card 1 is pronounced when its 2 s entry ends.
        # Card 1 is pronounced when its 2 s entry ends. A tween advances by the time between displayed
        # frames, counted from the frame before it started, so on a busy machine (frames held up for
        # hundreds of ms by a software GL) it ends early; its exact length is tested on the manual clock.
        delay = first[0]["t"] - t_shown
        check(delay >= 1000, "401_cn started %.0f ms after the deck was shown" % delay)
        print("401_cn started %.0f ms after the deck was shown" % delay)
    pronounced(events, t_shown, 401, source)
    if len(moves) == 2:
        between = {e["name"] for e in voice(events) if e["kind"] == "sound.start" and
                   moves[0]["t"] <= e["t"] < moves[1]["t"]}
        check(between == {"402_cn", "402_en"}, "words heard on card 2: %s" % between)
        pronounced(events, moves[0]["t"], 402, source)
        pronounced(events, moves[1]["t"], 401, source)

    returns = of_kind(events, "deck.return")
    back = [e for e in of_kind(events, "key.hook") if e["hook"] == "onTVBack"]
    if check(len(returns) == 1 and back, "deck.return: %s, Back: %s" % (returns, back)):
        after = [e for e in events if e["t"] >= back[0]["t"]]
        sequences = [e["name"] for e in after if e["kind"] == "menu.sequence"]
        check(sequences[:1] == ["p2-return"], "menu after the return: %s" % sequences)
        focus = [e for e in after if e["kind"] == "focus"]
        check(focus and focus[-1]["index"] == 3, "focus after the return: %s" % focus)
    calls = [(e["call"], e.get("eventId", e.get("missionId")), e.get("label")) for e in of_kind(events, "analytics")
             if e.get("eventId") == "加载卡片" or "missionId" in e]
    check(calls == [("trackEvent", "加载卡片", "开始4"), ("onMissionBegin", "分类:4", None),
                    ("trackEvent", "加载卡片", "完成4"), ("onMissionCompleted", "分类:4", None)],
          "analytics: %s" % calls)


def check_square(work):
    events = load_events(work + "/square.jsonl")
    loads, shown = of_kind(events, "deck.load"), of_kind(events, "deck.shown")
    check([(e["type"], e["files"]) for e in loads] == [(1, 96)], "square deck.load: %s" % loads)
    check([(e["type"], e["max"]) for e in shown] == [(1, 32)], "square deck.shown: %s" % shown)


def orange(c):
    return c[0] > 225 and 75 < c[1] < 135 and c[2] < 60


def check_card(path, menu_path, w, h, picture, boxes, box_centre):
    """A card at the centre: its frame above the picture, a picture that is not the background, and the
    two words in orange inside their boxes, centred in them."""
    width, height, channels, rows = read_png(path)
    if not check((width, height) == (w, h), "%s is %dx%d" % (path, width, height)):
        return

    def at(x, y):
        i = x * channels
        return tuple(rows[y][i:i + 3])

    x0, y0, x1, y1 = picture
    frame = at((x0 + x1) // 2, y0 - 25)
    check(min(frame) > 200, "%s: no card frame above the picture: %s" % (path, frame))
    samples = [at(x, y) for x in range(x0 + 20, x1 - 20, 37) for y in range(y0 + 20, y1 - 20, 37)]
    spread = max(sum(c) for c in samples) - min(sum(c) for c in samples)
    check(spread > 150, "%s: the picture is flat (spread %d)" % (path, spread))
    if menu_path:
        _, _, mch, mrows = read_png(menu_path)
        changed = sum(1 for x in range(x0, x1, 37) for y in range(y0, y1, 37)
                      if tuple(mrows[y][x * mch:x * mch + 3]) != at(x, y))
        total = len(range(x0, x1, 37)) * len(range(y0, y1, 37))
        check(changed > total * 0.9, "%s: the picture hardly differs from the menu (%d of %d)" %
              (path, changed, total))
    for name, (bx0, by0, bx1, by1) in boxes:
        ink = [(x, y) for y in range(by0, by1) for x in range(bx0 - 60, bx1 + 60) if orange(at(x, y))]
        if not check(len(ink) > 300, "%s: no orange %s word (%d pixels)" % (path, name, len(ink))):
            continue
        xs = [x for x, _ in ink]
        left, right = min(xs), max(xs)
        check(bx0 <= left and right < bx1, "%s: the %s word spills out of its box: %d..%d" %
              (path, name, left, right))
        centre = (left + right) / 2
        check(abs(centre - box_centre) <= 12, "%s: the %s word is centred at %.0f, not %.1f" %
              (path, name, centre, box_centre))
        print("%s: %s word, %d orange pixels, x %d..%d" % (os.path.basename(path), name, len(ink), left, right))


def main(work, source):
    check_wide(work, source)
    check_square(work)
    # 1920x1080: picture (620, 93)-(1274, 747); boxes 655 wide from x 636, at y 745 and 838 (the English
    # one above where they overlap); the words' ink keeps clear of the overlap.
    check_card(work + "/card-1920x1080.png", work + "/back-1920x1080.png", 1920, 1080, (620, 93, 1274, 747),
               [("Chinese", (636, 745, 1291, 858)), ("English", (636, 862, 1291, 953))], 636 + 655 / 2)
    # 2048x1536: picture (638, 248)-(1388, 998); boxes 770 wide from x 625, at y 998 and 1113.
    check_card(work + "/card-2048x1536.png", None, 2048, 1536, (638, 248, 1388, 998),
               [("Chinese", (625, 998, 1395, 1111)), ("English", (625, 1116, 1395, 1233))], 625 + 770 / 2)
    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
