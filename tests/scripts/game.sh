#!/usr/bin/env bash
# Headless runs of the listen-and-find game and the parents' corner. By remote at 1920x1080: category 1,
# Down puts the focus on the play button and OK opens the game; each round OK on the first picture, Right, OK, Right, OK (one of the three is the
# target, and picks after the right one wait for the next round); the results, the box closes back to the
# card; Menu held 2 s opens the corner, Right switches the pinyin on. By touch at 2048x1536: the game
# button, taps on the three pictures in turn, then a long press on the sound button opens the corner.
# The runs await the game's own events between rounds. Screenshots of a round, the results and the corner at
# both aspects; game_check.py reads the logs.
# Usage: game.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"

# Five rounds: in each, the three pictures are picked in turn by $1 (K stands for 1, 2, 3); one of them is
# the target, and picks after the right one wait for the next round, which the run then awaits.
rounds() {
    for round in 1 2 3 4 5; do
        [ "$round" = 1 ] && echo "screenshot $work/round-$2.png"
        for k in 1 2 3; do
            echo "${1//K/$k}"
            echo "wait 150"
        done
        if [ "$round" -lt 5 ]; then
            echo "await game.shown round=$((round + 1)) 30000"
        else
            echo "await game.end 30000"
        fi
    done
}

{
    to_play_button
    echo "key Enter        # the game"
    echo "await game.shown round=1 30000"
    rounds "key Enter
wait 150
key Right" 1920x1080
    echo "wait 700         # the stars gather"
    echo "screenshot $work/results-1920x1080.png"
    echo "await box.close ui=找一找 30000   # back to the card"
    echo "keydown Menu"
    echo "await key.hold 10000"
    echo "keyup Menu"
    echo "await box.open ui=家长设置 30000"
    echo "key Right        # pinyin on"
    echo "await corner.change row=0 value=1"
    echo "screenshot $work/corner-1920x1080.png"
    echo "wait 200         # past the 100 ms key guard after Right"
    echo "key Back"
    echo "await box.close ui=家长设置"
    echo "wait 500"
    echo "screenshot $work/card-pinyin-1920x1080.png"
    echo "key Back"
    echo "await menu.action action=rest 30000"
    echo "screenshot $work/menu-stars-1920x1080.png"
    echo "quit"
} > "$work/remote.txt"

# The square stage: item 1 at (374, 780); slots at x 1024 ± 550, y 838; the game button under the return
# button; the sound button at the top right.
{
    echo "await menu.action action=rest frame=32 60000"
    echo "tap 374 780      # category 1 by touch"
    echo "await deck.shown 60000"
    echo "wait 2500"
    echo "tap 210 427      # the game button"
    echo "await game.shown round=1 30000"
    rounds "tap SLOTK 838" 2048x1536 | sed -e 's/SLOT1/474/;s/SLOT2/1024/;s/SLOT3/1574/'
    echo "wait 700"
    echo "screenshot $work/results-2048x1536.png"
    echo "await box.close ui=找一找 30000"
    echo "touch began 1837 185   # a long press on the sound button"
    echo "await box.open ui=家长设置 10000"
    echo "touch ended 1837 185"
    echo "wait 500"
    echo "screenshot $work/corner-2048x1536.png"
    echo "quit"
} > "$work/touch.txt"

run remote
run touch --window 2048x1536

/usr/bin/env python3 "$here/game_check.py" "$work" || fail "the runs' events or screenshots are wrong"
echo "game: ok"
