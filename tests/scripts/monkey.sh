#!/usr/bin/env bash
# A short monkey run of the real binary: random keys (no Home), taps, swipes and touch sequences from a
# fixed seed. The application must survive them (exit status 0, no sanitizer report), take every input
# (an input.taken event for each, in order, before monkey.done) and keep its events log going to the end
# of the run. VELMI_MONKEY_INPUTS and VELMI_MONKEY_SEED change the run.
# Usage: monkey.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

inputs="${VELMI_MONKEY_INPUTS:-180}"
seed="${VELMI_MONKEY_SEED:-20261224}"
# The start-up report goes nowhere: a closed local port answers at once.
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"
status=0
timeout 280 "$velmi" --headless --monkey "$inputs" --seed "$seed" --storage "$work/storage" \
    --events "$work/events.jsonl" > "$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -40 "$work/out.txt"; fail "the monkey run ended with status $status"; }

/usr/bin/env python3 - "$work/events.jsonl" "$inputs" "$seed" <<'PY' || fail "the monkey run's events are wrong"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
kinds = [e["kind"] for e in events]
done = [e for e in events if e["kind"] == "monkey.done"]
assert len(done) == 1 and done[0]["inputs"] == int(sys.argv[2]) and done[0]["seed"] == int(sys.argv[3]), done
assert kinds[-1] == "quit" and events[-1]["status"] == 0, events[-1]
assert "screen.startup" in kinds, "the main screen never started"
assert not [e for e in events if e["kind"] == "key" and e["code"] == 36], "the monkey sent Home"
assert kinds.count("key") + kinds.count("touch") >= int(sys.argv[2]) // 2, "too few inputs arrived"
# Each input was taken, step after step, before the run ended.
taken = [(e["input"], e["step"]) for e in events if e["kind"] == "input.taken"]
assert [i for i, _ in taken] == sorted(i for i, _ in taken), "inputs taken out of order"
assert sorted({i for i, _ in taken}) == list(range(1, int(sys.argv[2]) + 1)), "an input was never taken"
for k, (i, s) in enumerate(taken):
    assert s == (taken[k - 1][1] + 1 if k and taken[k - 1][0] == i else 1), ("a step taken twice or left out", i, s)
last = max(k for k, e in enumerate(events) if e["kind"] == "input.taken")
assert last < kinds.index("monkey.done"), "an input was taken after the run ended"
PY
grep -h "inputs sent" "$work/out.txt" || true
echo "monkey: ok"
