#!/usr/bin/env bash
# Headless runs of the application shell and the category menu with the remote and a swipe. First run at
# 1920x1080: the splash goes, the menu comes in and rests with item 1 focused; Right three times turns to
# page 2 (item 4); a swipe brings page 1 back with item 1 focused; Right, then Back returns to item 1; Back on item 1
# opens the exit box; Right and OK close it; Menu switches the sound off. Second run with the same storage:
# the sound starts off; Back and OK (Yes) quit with status 0. A third run at 2048x1536 shows the menu.
# shell_check.py reads the events logs and the screenshots.
# Usage: shell.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

# The start-up report goes nowhere: a closed local port answers at once.
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"

# The runs wait for the application's own events; keys that follow keys are spaced past the 100 ms guard.
cat > "$work/first.txt" <<SCRIPT
await menu.action action=rest frame=32 60000   # p1-comeIn, at rest with item 1 focused
screenshot $work/menu-1920x1080.png
key Right
await focus index=1
wait 300
key Right
await focus index=2
wait 300
key Right       # item 3 is the last of page 1: page 2, item 4
await menu.action action=rest frame=121 30000
swipe 500 540 1400 540 250   # finger to the right: the previous page, its first item focused
await menu.action action=rest frame=73 30000
key Right       # item 2
await focus index=1
wait 300
key Back        # item 2 focused: back to page 1, item 1
await menu.action action=rest frame=73 30000
key Back        # item 1 focused: the exit box
await box.open ui=退出弹窗 30000
wait 300
key Right       # focus on No
await focus name=btnNo
wait 300
key Enter       # No: the box closes
await screen.resume ui=主界面
wait 300
key Menu        # sound off, saved at once; the music stops
await sound.stop channel=background
quit
SCRIPT
cat > "$work/second.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
key Back        # the exit box, focus on Yes
await box.open ui=退出弹窗 30000
wait 300
key Enter       # Yes: the application quits
await quit
SCRIPT
cat > "$work/tall.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
screenshot $work/menu-2048x1536.png
quit
SCRIPT

run() {
    local name="$1" storage="$2"
    shift 2
    local status=0
    timeout 120 "$velmi" --headless "$@" --storage "$work/$storage" --events "$work/$name.jsonl" \
        --script "$work/$name.txt" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "the $name run ended with status $status"; }
}
run first storage
run second storage --verbose
run tall storage-tall --window 1024x768
# The identity comes from the descriptor the build configured, not from the defaults: a debugging run
# (whose trace goes to stderr) says nothing of a descriptor it could not read.
grep -q "video:" "$work/second.out" || { cat "$work/second.out"; fail "second: no debug trace with --verbose"; }
! grep -q "application descriptor" "$work/second.out" || { cat "$work/second.out"; fail "second: no descriptor"; }

/usr/bin/env python3 "$here/shell_check.py" "$work" || fail "the runs' events or screenshots are wrong"
echo "shell: ok"
