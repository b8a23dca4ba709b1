#!/usr/bin/env python3
"""Runs and checks the starts against hostile gateway replies (see hostile.sh).

Usage: hostile_check.py VELMI GATEWAY WORKDIR
A first start against a sound reply keeps Status, TVStatus and SID in WORKDIR/storage/velmi.db and gives
the memory baseline and the time of its main screen. Then, for each hostile mode, a start with a copy of that storage: it must end with
status 0, report the reply as failed (net.fail, or net.result with nothing saved), keep answering keys with
focus events after the reply, leave velmi.db byte for byte as it was, and peak at most MARGIN_MB above the
baseline (a reference bomb at most BOMB_MARGIN_MB; a redirect's net.fail names its status). Then starts
with a FIFO and a socket as the stores, and with a reference bomb as the settings file: each reaches its
main screen at most START_MARGIN_MS after the sound start did, stays within BOMB_MARGIN_MB, and keeps
nothing of what it found. Standard library only.
"""
import json
import os
import re
import resource
import shutil
import subprocess
import socket
import stat
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, report  # noqa: E402

MARGIN_MB = 150  # the reply limit is 4 MB; before it, a gzip reply cost 1.25 GB and garbage 473 MB
MODES = ["gzip", "garbage", "huge-sid", "wrong-types", "reference-bomb", "bad-utf8-sid", "redirect-302",
         "redirect-307"]
BOMB_MARGIN_MB = 50  # a reference bomb (reply or object file) costs at most this much more than a sound start
START_MARGIN_MS = 1000  # a start with odd files in the storage folder reaches its main screen this much later at most
SCRIPT = """# The menu is up; the reply is in by the end of the long wait.
wait 1500
key Right
wait 9000
key Right
wait 400
key Left
wait 400
quit
"""

velmi, gateway, work = sys.argv[1:4]


def start_gateway(name, args):
    log = open(os.path.join(work, name + "-gateway.log"), "w")
    proc = subprocess.Popen([gateway, "--port", "0", "--max-requests", "1", "--lifetime", "120"] + args,
                            stdout=log, stderr=subprocess.STDOUT)
    for _ in range(200):
        text = open(log.name).read()
        m = re.search(r"listening on (http://127\.0\.0\.1:\d+/Gateway\.aspx)", text)
        if m:
            return proc, m.group(1)
        time.sleep(0.05)
    proc.kill()
    raise SystemExit("the gateway did not start: " + open(log.name).read())


def run(name, args, storage):
    gw, url = start_gateway(name, args)
    script = os.path.join(work, name + ".txt")
    with open(script, "w") as f:
        f.write(SCRIPT)
    events = os.path.join(work, name + ".jsonl")
    env = dict(os.environ, VELMI_AMF_GATEWAY=url)
    with open(os.path.join(work, name + ".out"), "w") as out:
        # A fresh child per start, so its peak resident size is its own (wait4 reports it).
        proc = subprocess.Popen([velmi, "--headless", "--storage", storage, "--events", events, "--script", script],
                                stdout=out, stderr=subprocess.STDOUT, env=env)
        # A start that blocks (a FIFO opened for reading waits for a writer) is ended, and fails.
        timer = threading.Timer(120, proc.kill)
        timer.start()
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        except BaseException:
            proc.kill()
            raise
        finally:
            timer.cancel()
    gw.kill()
    gw.wait()
    code = os.waitstatus_to_exitcode(status)
    log = load_events(events)
    return code, usage.ru_maxrss / 1024.0, log


def after(log, t):
    return [e for e in log if e["t"] > t]


base_storage = os.path.join(work, "storage")
code, baseline, log = run("sound", ["--status", "1", "--tvstatus", "1", "--sid", "S42"], base_storage)
log_sound = log
settings_file = os.path.join(base_storage, "velmi.db")
check(code == 0, "sound reply: status %d" % code)
saves = [e for e in log if e["kind"] == "settings.save"]
check(saves and saves[-1]["settings"].get("quillanDeviceSID") == "S42", "sound reply: the SID was not kept")
kept = open(settings_file, "rb").read()
print("sound reply: peak %.0f MB" % baseline)

for mode in MODES:
    storage = os.path.join(work, "storage-" + mode)
    shutil.rmtree(storage, ignore_errors=True)
    shutil.copytree(base_storage, storage)
    code, peak, log = run(mode, ["--hostile", mode, "--status", "1", "--tvstatus", "1", "--sid", "S42"], storage)
    print("%s: status %d, peak %.0f MB" % (mode, code, peak))
    check(code == 0, "%s: status %d" % (mode, code))
    check(peak <= baseline + MARGIN_MB, "%s: peak %.0f MB, more than %d MB above the %.0f MB of a sound reply"
          % (mode, peak, MARGIN_MB, baseline))
    replies = [e for e in log if e["kind"] in ("net.fail", "net.result", "net.status")]
    if not check(replies, "%s: the reply never arrived" % mode):
        continue
    check(replies[0]["kind"] == "net.fail", "%s: the reply was taken as %s, not as a failure: %s"
          % (mode, replies[0]["kind"], json.dumps(replies[0])[:300]))
    check(not [e for e in log if e["kind"] == "settings.save"], "%s: the settings were saved" % mode)
    check(open(os.path.join(storage, "velmi.db"), "rb").read() == kept, "%s: velmi.db changed" % mode)
    later = after(log, replies[0]["t"])
    keys = [e for e in later if e["kind"] == "key.hook"]
    focus = [e for e in later if e["kind"] == "focus"]
    check(len(keys) >= 2 and len(focus) >= 2, "%s: after the reply %d keys gave %d focus events"
          % (mode, len(keys), len(focus)))
    check(all(len(json.dumps(e, ensure_ascii=False)) < 64 * 1024 for e in log),
          "%s: an event of more than 64 KB in the log" % mode)
    if mode == "reference-bomb":
        check(peak <= baseline + BOMB_MARGIN_MB, "%s: peak %.0f MB, more than %d MB above the %.0f MB of a sound "
              "reply" % (mode, peak, BOMB_MARGIN_MB, baseline))
    if mode.startswith("redirect-"):
        status = mode.split("-")[1]
        check(("HTTP status " + status) in replies[0].get("reason", ""), "%s: net.fail does not name the status: %s"
              % (mode, json.dumps(replies[0])[:300]))


def amf3_bomb_settings():
    """An object file whose settings dictionary holds 64 nulls behind three levels of 64, 64 and 12
    references: about 3 million values in 270 bytes of AMF3."""
    def u29(n):
        assert n < 0x200000
        if n < 0x80:
            return bytes([n])
        if n < 0x4000:
            return bytes([0x80 | (n >> 7), n & 0x7F])
        return bytes([0x80 | (n >> 14), 0x80 | ((n >> 7) & 0x7F), n & 0x7F])

    def text(t):
        return b"\x06" + u29(len(t) << 1 | 1) + t

    def array(items):
        return b"\x09" + u29(len(items) << 1 | 1) + b"\x01" + b"".join(items)

    def ref(index):
        return b"\x09" + u29(index << 1)

    # Object indexes in the order the objects begin: the dictionary 0, then the arrays from the outside in.
    level0 = array([b"\x01"] * 64)                 # index 4
    level1 = array([level0] + [ref(4)] * 63)       # index 3
    level2 = array([level1] + [ref(3)] * 63)       # index 2
    level3 = array([level2] + [ref(2)] * 11)       # index 1
    body = b"\x11" + u29(2 << 1 | 1) + b"\x00" + text(b"backgroundMp3") + b"\x03" + text(b"cards") + level3
    payload = zlib.compress(body)
    return struct.pack(">IId", 0, len(payload), time.time() * 1000) + payload


def startup_ms(log):
    first = [e["t"] for e in log if e["kind"] == "screen.startup"]
    return first[0] if first else None


sound_start = startup_ms(log_sound)

# Odd files in the storage folder: a FIFO and a socket under the stores' names, then a reference bomb as
# the settings file. Each start reaches its main screen about as soon as a sound one and keeps nothing of
# what it found.
for name in ["fifo-and-socket", "object-file-bomb"]:
    storage = os.path.join(work, "storage-" + name)
    shutil.rmtree(storage, ignore_errors=True)
    os.makedirs(storage, mode=0o700)
    settings = os.path.join(storage, "velmi.db")
    listener = None
    if name == "fifo-and-socket":
        os.mkfifo(settings, 0o600)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(os.path.join(storage, "amf.dat"))
    else:
        open(settings, "wb").write(amf3_bomb_settings())
    code, peak, log = run(name, ["--status", "1", "--tvstatus", "1", "--sid", "S42"], storage)
    if listener:
        listener.close()
    start = startup_ms(log)
    print("%s: status %d, peak %.0f MB, main screen at %s ms (sound start %s ms)" % (name, code, peak, start,
                                                                                    sound_start))
    check(code == 0, "%s: status %d" % (name, code))
    if check(start is not None, "%s: the main screen never started" % name) and sound_start is not None:
        check(start <= sound_start + START_MARGIN_MS, "%s: the main screen started at %d ms, more than %d ms after "
              "the %d ms of a sound start" % (name, start, START_MARGIN_MS, sound_start))
    check(peak <= baseline + BOMB_MARGIN_MB, "%s: peak %.0f MB, more than %d MB above the %.0f MB of a sound start"
          % (name, peak, BOMB_MARGIN_MB, baseline))
    check(stat.S_ISREG(os.lstat(settings).st_mode), "%s: velmi.db is no regular file after the start" % name)
    saves = [e for e in log if e["kind"] == "settings.save"]
    check(saves and "cards" not in saves[-1]["settings"], "%s: the settings kept what the file held" % name)
    check(all(len(json.dumps(e, ensure_ascii=False)) < 64 * 1024 for e in log),
          "%s: an event of more than 64 KB in the log" % name)

sys.exit(report())
