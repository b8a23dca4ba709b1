#!/usr/bin/env bash
# Scripted runs of the engine preview (kite-preview, built next to velmi under tools/preview), headless:
# moves the focus, taps a tile, takes screenshots and quits; preview_check.py reads the events log and the
# screenshots. Then scripts and options that must fail (a bad line, an unwritable screenshot, an await
# that times out, an unknown option), which the SDL host handles alike in both binaries.
# Usage: preview.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

preview="$(dirname "$velmi")/tools/preview/kite-preview"
[ -x "$preview" ] || fail "no engine preview at $preview"

cat > "$work/run.txt" <<SCRIPT
# The preview starts with tile 1 focused.
await frame
screenshot $work/start.png
key Right
wait 200
screenshot $work/right.png
tap 1440 600        # tile 3: focused and bounced (0.6 s)
wait 800
screenshot $work/tapped.png
quit
SCRIPT
status=0
"$preview" --headless --script "$work/run.txt" --events "$work/events.jsonl" --storage "$work/storage" \
    > "$work/run.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/run.out"; fail "the run ended with status $status"; }
python3 "$here/preview_check.py" "$work" || fail "the run's events or screenshots are wrong"

# A line that cannot be read stops the run before anything happens, naming the line.
printf 'wait 10\n\ntap 5\nquit\n' > "$work/bad.txt"
status=0
"$preview" --headless --script "$work/bad.txt" --events "$work/bad.jsonl" > "$work/bad.out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a bad script ended with status $status"
grep -q "line 3 ('tap 5'): tap takes X Y" "$work/bad.out" || { cat "$work/bad.out"; fail "the bad line is not named"; }
[ ! -s "$work/bad.jsonl" ] || fail "a bad script still ran"

# A screenshot that cannot be written stops the run then, naming the line.
printf 'wait 50\nscreenshot %s/no/such/dir/shot.png\nwait 5000\nquit\n' "$work" > "$work/noshot.txt"
status=0
"$velmi" --headless --script "$work/noshot.txt" > "$work/noshot.out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unwritable screenshot ended with status $status"
grep -q "line 2 ('screenshot $work/no/such/dir/shot.png'): cannot write screenshot" "$work/noshot.out" ||
    { cat "$work/noshot.out"; fail "the screenshot line is not named"; }

# An await whose event does not come stops the run with status 3, naming the line; what came before ran.
printf 'key Right\nawait touch phase=ended 300\nquit\n' > "$work/late.txt"
status=0
"$preview" --headless --script "$work/late.txt" --events "$work/late.jsonl" > "$work/late.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || { cat "$work/late.out"; fail "an await that timed out ended with status $status"; }
grep -q "line 2 ('await touch phase=ended 300'): no touch event with phase=ended within 300 ms" "$work/late.out" ||
    { cat "$work/late.out"; fail "the await line is not named"; }
grep -q '"kind":"key"' "$work/late.jsonl" || fail "the key before the await did not go out"
! grep -q '"kind":"quit"' "$work/late.jsonl" || fail "the run went on past the await"

# An unknown option: the usage, status 2.
status=0
"$velmi" --frobnicate > "$work/usage.out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with status $status"
grep -q "unknown option '--frobnicate'" "$work/usage.out" && grep -q "usage: velmi" "$work/usage.out" ||
    { cat "$work/usage.out"; fail "no usage message"; }
echo "preview: ok"
