#!/usr/bin/env bash
# Headless runs of what the child hears around the deck, at 1920x1080. "game": category 1, card 1 is being
# said; Right starts a move, Down puts the focus on the play button and OK opens the game while the move
# is under way: only the game's words follow, the deck's word stops and card 2 is never said. "quick":
# four Rights 150 ms apart say the last card only, once. "hold": Menu held 2 s opens the parents'
# corner and leaves the music switch alone (nothing saved, the music comes back when the corner closes).
# onevoice_check.py reads the events logs and the screenshot of the focused play button.
# Usage: onevoice.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"

cat > "$work/game.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
key Enter       # category 1
await sound.start name=101_cn channel=voice 60000   # card 1 has grown in
key Right       # a move of 0.8 s begins
wait 120
key Down        # the focus goes to the play button
await deck.focus on=play
wait 120
key Enter       # the game, while the move is still under way
await game.shown round=1 30000
wait 6000       # the game's word, twice over
quit
SCRIPT
cat > "$work/quick.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
key Enter
await sound.end name=101_en channel=voice 60000
key Right
wait 150
key Right
wait 150
key Right
wait 150
key Right
await sound.end name=105_en channel=voice 30000
wait 1000
key Down
await deck.focus on=play
wait 300
screenshot $work/play-focused-1920x1080.png
quit
SCRIPT
cat > "$work/hold.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
keydown Menu
await key.hold 10000
keyup Menu
await box.open ui=家长设置 30000
wait 300
key Back
await box.close ui=家长设置
wait 1000
quit
SCRIPT

run game
run quick
run hold

/usr/bin/env python3 "$here/onevoice_check.py" "$work" || fail "the runs' events are wrong"
echo "onevoice: ok"
