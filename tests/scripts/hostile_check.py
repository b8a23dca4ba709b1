#!/usr/bin/env python3
"""Runs and checks the starts against hostile gateway replies (see hostile.sh).

Usage: hostile_check.py VELMI GATEWAY WORKDIR
A first start against a sound reply keeps Status, TVStatus and SID in WORKDIR/storage/velmi.db and gives
the memory baseline. Then, for each hostile mode, a start with a copy of that storage: it must end with
status 0, report the reply as failed (net.fail, or net.result with nothing saved), keep answering keys with
focus events after the reply, leave velmi.db byte for byte as it was, and peak at most MARGIN_MB above the
baseline. Standard library only.
"""
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, load_events, report  # noqa: E402

MARGIN_MB = 150  # the reply limit is 4 MB; before it, a gzip reply cost 1.25 GB and garbage 473 MB
MODES = ["gzip", "garbage", "huge-sid", "wrong-types"]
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
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        except BaseException:
            proc.kill()
            raise
    gw.kill()
    gw.wait()
    code = os.waitstatus_to_exitcode(status)
    log = load_events(events)
    return code, usage.ru_maxrss / 1024.0, log


def after(log, t):
    return [e for e in log if e["t"] > t]


base_storage = os.path.join(work, "storage")
code, baseline, log = run("sound", ["--status", "1", "--tvstatus", "1", "--sid", "S42"], base_storage)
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

sys.exit(report())
