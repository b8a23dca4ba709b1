#!/usr/bin/env python3
"""Checks the headless runs of the shell and the menu (see shell.sh): the events logs and the screenshots.

Usage: shell_check.py WORKDIR
Reads WORKDIR/{first,second,tall}.jsonl and the screenshots WORKDIR/menu-1920x1080.png and
menu-2048x1536.png. Standard library only.
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, read_png, report  # noqa: E402


class Log:
    """An events log read in order: `next` finds the first matching event after the last one found."""

    def __init__(self, name, events):
        self.name, self.events, self.pos = name, events, 0

    @staticmethod
    def matches(e, kind, fields):
        return e.get("kind") == kind and all(e.get(k) == v for k, v in fields.items())

    def next(self, kind, **fields):
        for i in range(self.pos, len(self.events)):
            if self.matches(self.events[i], kind, fields):
                self.pos = i + 1
                return self.events[i]
        check(False, "%s: no %s %s after event %d" % (self.name, kind, fields, self.pos))
        return None

    def all(self, kind, **fields):
        return [e for e in self.events if self.matches(e, kind, fields)]

    def between(self, first, last, kind, **fields):
        """Events of `kind` strictly between the events `first` and `last` (objects of this log)."""
        a, b = self.events.index(first), self.events.index(last)
        return [e for e in self.events[a + 1:b] if self.matches(e, kind, fields)]

    def rest(self, frame, index, name):
        """The menu comes to rest on `frame` and the focus shows on item `index` (0-based)."""
        self.next("menu.action", action="rest", frame=frame)
        self.next("focus", index=index, name=name)


def check_start(log, aspect, width, height):
    start = log.next("app.start")
    if start:
        check(start["bundleId"] == "com.orvale.velmi", "%s: bundle id %s" % (log.name, start["bundleId"]))
        check(start["version"].count(".") == 2 and start["version"] != "", "%s: version %r" %
              (log.name, start["version"]))
        check(start["aspect"] == aspect, "%s: aspect %s" % (log.name, start["aspect"]))
        check(start["stage"] == {"width": width, "height": height}, "%s: stage %s" % (log.name, start["stage"]))
    show = log.next("screen.show", ui="主界面")
    log.next("screen.startup", ui="主界面")
    # The splash goes and the menu comes in on two timers set about when the menu shows; on a slow
    # machine either may come first, so the splash is looked for apart from the menu's order.
    removed = log.all("splash.removed")
    check(len(removed) == 1, "%s: splash.removed %d times" % (log.name, len(removed)))
    if show and removed:
        check(removed[0]["t"] - show["t"] >= 59, "%s: the splash went %.1f ms after the menu showed" %
              (log.name, removed[0]["t"] - show["t"]))
    log.next("menu.sequence", name="p1-comeIn")
    log.rest(32, 0, "mcItem1")


def check_first(log):
    check_start(log, "1920x1080", 1920, 1080)
    music = log.all("sound.start", channel="background", name="a_bg")
    check(music and music[0]["pos"] == 0, "first: the background music did not start")

    # Right three times: item 2, item 3, then page 2 with item 4.
    for index in (1, 2):
        log.next("key.hook", hook="onTVRight", ui="主界面")
        log.next("focus", index=index, name="mcItem%d" % (index + 1))
    log.next("key.hook", hook="onTVRight", ui="主界面")
    log.next("menu.sequence", name="p1-leftOut")
    log.next("focus", index=3, name="mcItem4")
    log.next("menu.action", action="chain", frame=41)
    log.next("menu.sequence", name="p2-comeIn")
    log.rest(121, 3, "mcItem4")

    # The swipe: finger to the right, the previous page, and the focus goes with it to its first item.
    log.next("touch", phase="ended")
    log.next("menu.sequence", name="p2-rightOut")
    log.next("focus", index=0, name="mcItem1")
    log.next("menu.sequence", name="p1-return")
    log.rest(73, 0, "mcItem1")
    log.next("key.hook", hook="onTVRight", ui="主界面")
    log.next("focus", index=1, name="mcItem2")

    # Back with item 2 focused: page 1 again, through p2-rightOut and p1-return, item 1 focused.
    log.next("key.hook", hook="onTVBack", ui="主界面")
    log.next("focus", index=0, name="mcItem1")
    log.next("menu.sequence", name="p1-return")
    log.rest(73, 0, "mcItem1")

    # Back on item 1: the exit box over a stopped menu, with its prompt.
    log.next("key.hook", hook="onTVBack", ui="主界面")
    log.next("box.request", ui="退出弹窗", cached=False)
    log.next("screen.stop", ui="主界面")
    log.next("screen.startup", ui="退出弹窗")
    log.next("sound.start", name="exit", channel="voice")
    log.next("focus", index=0, name="btnYes")
    log.next("box.open", ui="退出弹窗")

    # Right, OK: No closes the box and the menu carries on.
    log.next("key.hook", hook="onTVRight", ui="退出弹窗")
    log.next("focus", index=1, name="btnNo")
    log.next("key.hook", hook="onTVEnter", ui="退出弹窗")
    close = log.next("box.close", ui="退出弹窗")
    log.next("screen.resume", ui="主界面")
    resumed = log.next("sound.start", channel="background", name="a_bg")
    if resumed:
        check(resumed["pos"] > 0, "first: the music started again from the beginning")

    # Menu: the sound goes off and is saved at once; the music stops when the button is off.
    log.next("key.hook", hook="onTVMenu", ui="主界面")
    log.next("analytics", call="trackEvent", eventId="点击按扭", label="停止背景音乐")
    save = log.next("settings.save")
    if save:
        check(save["settings"].get("backgroundMp3") is False,
              "first: the saved settings are %s" % json.dumps(save["settings"], ensure_ascii=False))
    log.next("sound.stop", channel="background")
    quit_ = log.next("quit", status=0)
    if close and quit_:
        check(not log.between(close, quit_, "box.open"), "first: the box opened again")
    check(len(log.all("quit")) == 1, "first: quit more than once")


def check_second(log):
    check_start(log, "1920x1080", 1920, 1080)
    check(not log.all("sound.start", channel="background"), "second: the background music played")
    check(not log.all("sound.start", name="a_item"), "second: the page entry made its sound")
    log.next("key.hook", hook="onTVBack", ui="主界面")
    log.next("box.open", ui="退出弹窗")
    log.next("key.hook", hook="onTVEnter", ui="退出弹窗")
    log.next("quit", status=0)
    check(not log.all("box.close"), "second: the box closed instead of quitting")


def check_tall(log):
    check_start(log, "2048x1536", 2048, 1536)
    start = log.all("app.start")
    if start:
        check(start[0]["viewport"] == {"x": 0, "y": 0, "width": 1024, "height": 768},
              "tall: viewport %s" % start[0]["viewport"])


def check_shot(path, width, height, text_box):
    """The menu on screen: the picture's size, many colours, and the brown version line in its box."""
    if not check(os.path.exists(path), "no screenshot " + path):
        return
    w, h, c, rows = read_png(path)
    check((w, h) == (width, height), "%s: %dx%d" % (path, w, h))
    colours = set()
    for y in range(0, h, 17):
        for x in range(0, w, 13):
            colours.add(tuple(rows[y][x * c:x * c + 3]))
    check(len(colours) > 200, "%s: only %d colours: not the menu" % (path, len(colours)))
    x0, y0, x1, y1 = text_box
    brown = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = rows[y][x * c:x * c + 3]
            if abs(r - 0x8D) < 40 and abs(g - 0x3F) < 40 and abs(b - 0x18) < 40:
                brown += 1
    check(brown > 20, "%s: no version line in %s (%d brown pixels)" % (path, text_box, brown))


def main(work):
    check_first(Log("first", load_events(os.path.join(work, "first.jsonl"))))
    check_second(Log("second", load_events(os.path.join(work, "second.jsonl"))))
    check_tall(Log("tall", load_events(os.path.join(work, "tall.jsonl"))))
    # The version line: 350 × 40 at (80, stage height − 43); the tall stage is drawn at half size.
    check_shot(os.path.join(work, "menu-1920x1080.png"), 1920, 1080, (80, 1037, 430, 1077))
    check_shot(os.path.join(work, "menu-2048x1536.png"), 1024, 768, (40, 746, 215, 766))
    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
