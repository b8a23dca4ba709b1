#!/usr/bin/env python3
"""Checks the two starts against the local gateway (see gateway.sh): events logs, gateway log, screenshots.

Usage: gateway_check.py WORKDIR
Reads WORKDIR/{first,second}.jsonl, WORKDIR/gateway.log and WORKDIR/{first-before,first,second}.png.
Standard library only; the shared helpers are in checks.py next to this file.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import Shot, check, load_events, of_kind, report  # noqa: E402


# The version line: x 80, y = stage height - 40 - 3, 40 high (1920x1080 stage); its text is brown.
LINE = (80, 1037, 440, 1077)
# The QR picture's middle (its anchor lies in the top-left corner of the menu).
QR = (130, 100, 285, 250)


def shot_time(events, name):
    for e in of_kind(events, "screenshot"):
        if e["file"].endswith("/" + name):
            return e["t"]
    failures.append("no screenshot event for " + name)
    return None


def ink_columns(shot):
    """x of every dark pixel in the version line."""
    x0, y0, x1, y1 = LINE
    return [x for y in range(y0, y1) for x in range(x0, x1) if sum(shot.at(x, y)) < 400]


def qr_shown(shot):
    x0, y0, x1, y1 = QR
    pixels = [shot.at(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2)]
    black = sum(1 for c in pixels if max(c) < 60) / len(pixels)
    white = sum(1 for c in pixels if min(c) > 230) / len(pixels)
    return black > 0.15 and white > 0.3


def check_report(call, run):
    if not check(call.get("cmd") == "BI.V1Api.Track", "%s: the report's command is %s" % (run, call.get("cmd"))):
        return
    args = call.get("args", [])
    if not check(len(args) == 13, "%s: %d arguments, not 13" % (run, len(args))):
        return
    types = [a["type"] for a in args]
    check(types == ["string"] * 11 + ["integer"] * 2, "%s: argument types %s" % (run, types))
    values = [a["value"] for a in args]
    check(values[3] == "TOLVERA", "%s: channel %r" % (run, values[3]))
    check(values[6] == "", "%s: a push token %r off iOS" % (run, values[6]))
    check(values[11:] == [1920, 1080], "%s: screen %s" % (run, values[11:]))
    check(all(v == v.strip() for v in values[:11]), "%s: untrimmed texts %s" % (run, values[:11]))
    check(re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", values[1]) is not None,
          "%s: device identifier %r" % (run, values[1]))


def main(work):
    first = load_events(work + "/first.jsonl")
    second = load_events(work + "/second.jsonl")

    # The first start: report, reply, settings saved with the student number.
    calls = of_kind(first, "net.call")
    results = of_kind(first, "net.result")
    saves = of_kind(first, "settings.save")
    check(len(calls) == 1, "first start: %d net.call events" % len(calls))
    check(len(results) == 1, "first start: %d net.result events" % len(results))
    check(not of_kind(first, "net.fail"), "first start: %s" % of_kind(first, "net.fail"))
    if calls:
        check_report(calls[0], "first start")
    if results:
        r = results[0].get("result", {})
        check((r.get("SID"), r.get("TVStatus"), r.get("Status")) == ("S42", 1, 1), "first start: reply %s" % r)
    if check(len(saves) == 1, "first start: %d settings.save events" % len(saves)) and results:
        s = saves[0]["settings"]
        check(s.get("quillanDeviceSID") == "S42" and s.get("quillanQrcode") == 1 and s.get("quillanIconTest") == 1,
              "first start: saved settings %s" % s)
        check(saves[0]["t"] >= results[0]["t"], "first start: settings saved before the reply")

    # The first screenshot must come before the reply, the second after a page came to rest after it.
    before_t, after_t = shot_time(first, "first-before.png"), shot_time(first, "first.png")
    if results and before_t is not None:
        check(before_t < results[0]["t"], "first start: the reply came before the first screenshot "
              "(%.0f ms, reply at %.0f ms): the menu came up after the gateway's delay" %
              (before_t, results[0]["t"]))
    rests = [e["t"] for e in of_kind(first, "menu.action") if e.get("action") == "rest"]
    if saves and after_t is not None:
        check(any(saves[0]["t"] < t < after_t for t in rests),
              "first start: no page came to rest between the save and first.png (rests at %s)" % rests)

    before, after = Shot(work + "/first-before.png"), Shot(work + "/first.png")
    shot2 = Shot(work + "/second.png")
    ink_before, ink_after, ink_second = ink_columns(before), ink_columns(after), ink_columns(shot2)
    if check(len(ink_before) > 200, "first-before.png: no version line (%d dark pixels)" % len(ink_before)):
        prefix_end = max(ink_before)
        number_after = [x for x in ink_after if x > prefix_end + 3]
        number_second = [x for x in ink_second if x > prefix_end + 3]
        check(len(number_after) > 40, "first.png: no student number after the version (%d dark pixels past x %d)"
              % (len(number_after), prefix_end))
        check(len(number_second) > 40, "second.png: no student number after the version (%d dark pixels)"
              % len(number_second))
    check(not qr_shown(before), "first-before.png: a QR picture before any reply")
    check(not qr_shown(after), "first.png: a QR picture, though the menu started before the reply")

    # The second start: the kept values at once, the same device identifier.
    check(qr_shown(shot2), "second.png: no QR picture")
    calls2 = of_kind(second, "net.call")
    if check(len(calls2) == 1, "second start: %d net.call events" % len(calls2)):
        check_report(calls2[0], "second start")
        if calls:
            check(calls2[0]["args"][1]["value"] == calls[0]["args"][1]["value"],
                  "second start: the device identifier changed")
    second_t = shot_time(second, "second.png")
    if second_t is not None:
        check(not [e for e in of_kind(second, "settings.save") if e["t"] < second_t],
              "second start: settings saved before second.png, so the picture is not from the kept values")

    # The gateway saw both reports.
    log = open(work + "/gateway.log", encoding="utf-8").read()
    check(len(re.findall(r"^  BI\.V1Api\.Track -> /1 \(13 arguments\)$", log, re.M)) == 2,
          "gateway.log: not two reports:\n" + log)

    return report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
