#!/usr/bin/env bash
# The monkey's pace: a run of N inputs (default 300) at each stage aspect, as inputs a second of
# application time from its first input to `monkey.done` (from the events log), beside the least it must
# keep (MONKEY_MIN_RATE, default 5, the target for a sanitized build). Runs side by side with RUNS
# (default 1) processes per aspect, as a long run split over seeds does; ends with status 1 when a run
# fails or is slower than the least.
# Usage: bench/monkey.sh PATH_TO_VELMI [INPUTS]        (MONKEY_SEED=S picks the first seed, default 20261224)
set -euo pipefail
velmi="$1"
inputs="${2:-300}"
runs="${RUNS:-1}"
least="${MONKEY_MIN_RATE:-5}"
seed="${MONKEY_SEED:-20261224}"
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
slow=0
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for size in 1920x1080 2048x1536; do
    pids=()
    for run in $(seq 1 "$runs"); do
        s=$((seed + run - 1))
        timeout 3600 "$velmi" --headless --window "$size" --monkey "$inputs" --seed "$s" \
            --storage "$out/storage-$size-$run" --events "$out/$size-$run.jsonl" > "$out/$size-$run.out" 2>&1 &
        pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
    [ "$status" -eq 0 ] || { cat "$out"/"$size"-*.out; echo "monkey at $size: a run ended with status $status"; exit 1; }
    /usr/bin/env python3 - "$size" "$inputs" "$least" "$out/$size"-*.jsonl <<'PY' || slow=1
import json, sys
size, inputs, least = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
worst = None
for name in sys.argv[4:]:
    events = [json.loads(line) for line in open(name, encoding="utf-8")]
    taken = [e for e in events if e["kind"] == "input.taken"]
    done = [e["t"] for e in events if e["kind"] == "monkey.done"][0]
    first = min(e["t"] for e in events if e["kind"] in ("key", "touch"))
    rate = inputs / ((done - first) / 1000)
    steps = len(taken)
    ignored = sum(1 for e in events if e["kind"] == "key.ignored")
    hooks = sum(1 for e in events if e["kind"] == "key.hook")
    print(f"monkey at {size}: {inputs} inputs ({steps} steps) in {(done - first) / 1000:.1f} s: "
          f"{rate:.2f} inputs a second (at least {least:g}); keys taken by a hook {hooks}, dropped {ignored}")
    worst = rate if worst is None else min(worst, rate)
sys.exit(0 if worst >= least else 1)
PY
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$slow"
