#!/usr/bin/env bash
# Headless runs of the application through the card deck with the remote. At 1920x1080: Right three
# times (page 2, item 4), OK opens category 4, card 1 grows in and is pronounced (401_cn, then 401_en
# 200 ms after its end), Right to card 2 and Left back to card 1, Back to the menu. At 2048x1536: OK opens
# category 1. Screenshots of card 1 at both aspects; deck_check.py reads the events logs and screenshots.
# Usage: deck.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

# The start-up report goes nowhere: a closed local port answers at once.
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"

# The runs wait for the application's own events; keys that follow keys are spaced past the 100 ms guard.
cat > "$work/wide.txt" <<SCRIPT
# The menu comes in and rests on page 1 with item 1 focused.
await menu.action action=rest frame=32 60000
key Right
await focus index=1
wait 300
key Right
await focus index=2
wait 300
key Right       # item 3 is the last of page 1: page 2, item 4
await menu.action action=rest frame=121 30000
key Enter       # category 4
# Loaded, shown, card 1 grown in (2 s) and pronounced: 401_cn, 200 ms, 401_en. The screenshot comes after
# the words, as writing it holds the loop up for a moment.
await sound.end name=401_en channel=voice 60000
screenshot $work/card-1920x1080.png
key Right
await sound.end name=402_en channel=voice 30000
key Left
await sound.end name=401_en channel=voice 30000
key Back
await menu.action action=rest 30000
screenshot $work/back-1920x1080.png
quit
SCRIPT
cat > "$work/square.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
key Enter       # category 1
await sound.start name=101_cn channel=voice 60000   # card 1 has grown in
screenshot $work/card-2048x1536.png
quit
SCRIPT

run wide
run square --window 2048x1536

/usr/bin/env python3 "$here/deck_check.py" "$work" "${VELMI_SOURCE_DIR:-$here/../..}" ||
    fail "the runs' events or screenshots are wrong"
echo "deck: ok"
