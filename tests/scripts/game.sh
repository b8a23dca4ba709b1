#!/usr/bin/env bash
# Headless runs of the listen-and-find game and the parents' corner. By remote at 1920x1080: category 1,
# Down opens the game; each round OK on the first picture, Right, OK, Right, OK (one of the three is the
# target, and picks after the right one wait for the next round); the results, the box closes back to the
# card; Menu held 2 s opens the corner, Right switches the pinyin on. By touch at 2048x1536: the game
# button, taps on the three pictures in turn, then a long press on the sound button opens the corner.
# Screenshots of a round, the results and the corner at both aspects; game_check.py reads the logs.
# Usage: game.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"

rounds() { # $1: the command that picks slot k (k = 1, 2, 3), with K in it
    for round in 1 2 3 4 5; do
        echo "wait 300"
        [ "$round" = 1 ] && echo "screenshot $work/round-$2.png"
        for k in 1 2 3; do
            echo "${1//K/$k}"
            echo "wait 450"
        done
        echo "wait 2300"
    done
}

{
    echo "wait 2500"
    echo "key Enter        # category 1"
    echo "wait 4500"
    echo "key Down         # the game"
    echo "wait 2500"
    rounds "key Enter
wait 150
key Right" 1920x1080
    echo "wait 200"
    echo "screenshot $work/results-1920x1080.png"
    echo "wait 3500        # the box closes back to the card"
    echo "keydown Menu"
    echo "wait 2400"
    echo "keyup Menu"
    echo "wait 800"
    echo "key Right        # pinyin on"
    echo "wait 500"
    echo "screenshot $work/corner-1920x1080.png"
    echo "key Back"
    echo "wait 1500"
    echo "screenshot $work/card-pinyin-1920x1080.png"
    echo "key Back"
    echo "wait 2500"
    echo "screenshot $work/menu-stars-1920x1080.png"
    echo "quit"
} > "$work/remote.txt"

# The square stage: item 1 at (374, 780); slots at x 1024 ± 590, y 838; the game button under the return
# button; the sound button at the top right.
{
    echo "wait 2500"
    echo "tap 374 780      # category 1 by touch"
    echo "wait 4500"
    echo "tap 210 427      # the game button"
    echo "wait 2500"
    rounds "tap SLOTK 838" 2048x1536 | sed -e 's/SLOT1/434/;s/SLOT2/1024/;s/SLOT3/1614/'
    echo "wait 200"
    echo "screenshot $work/results-2048x1536.png"
    echo "wait 3500"
    echo "touch began 1837 185"
    echo "wait 2400"
    echo "touch ended 1837 185"
    echo "wait 1000"
    echo "screenshot $work/corner-2048x1536.png"
    echo "quit"
} > "$work/touch.txt"

run() {
    local name="$1"
    shift
    local status=0
    timeout 150 "$velmi" --headless "$@" --storage "$work/storage-$name" --events "$work/$name.jsonl" \
        --script "$work/$name.txt" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "the $name run ended with status $status"; }
}
run remote
run touch --window 2048x1536

/usr/bin/env python3 "$here/game_check.py" "$work" || fail "the runs' events or screenshots are wrong"
echo "game: ok"
