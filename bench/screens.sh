#!/usr/bin/env bash
# Screenshots of the menu, the exit box, a card, the parents' corner and the game at both aspects, for
# comparing a change of the renderer pixel for pixel (bench_screen_diff BEFORE_DIR AFTER_DIR).
# Usage: bench/screens.sh PATH_TO_VELMI OUT_DIR        (SCREENS_WINDOW=1: in a window on DISPLAY)
set -euo pipefail
velmi="$1"
out="$2"
mkdir -p "$out"
mode=--headless
[ -z "${SCREENS_WINDOW:-}" ] || mode=
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"
for size in 1920x1080 2048x1536; do
    storage="$(mktemp -d)"
    cat > "$out/run-$size.txt" <<SCRIPT
await menu.action action=rest frame=32 60000
wait 1000
screenshot $out/menu-$size.png
key Back        # item 1 focused: the exit box
await box.open ui=退出弹窗 30000
wait 1000
screenshot $out/exit-$size.png
key Right
await focus name=btnNo
wait 300
key Enter
await screen.resume ui=主界面
wait 300
key Enter       # category 1
await sound.start name=101_cn channel=voice 60000
wait 1000
screenshot $out/card-$size.png
keydown Menu
await key.hold 10000
keyup Menu
await box.open ui=家长设置 30000
wait 1000
screenshot $out/corner-$size.png
key Back
await box.close ui=家长设置
wait 500
key Down        # the focus on the play button
await deck.focus on=play
wait 150
key Enter       # the game
await game.shown round=1 30000
wait 1500
screenshot $out/game-$size.png
quit
SCRIPT
    "$velmi" $mode --window "$size" --storage "$storage" --script "$out/run-$size.txt" \
        --events "$out/events-$size.jsonl" > "$out/run-$size.out" 2>&1 || { cat "$out/run-$size.out"; exit 1; }
    rm -rf "$storage"
done
ls "$out"/*.png
