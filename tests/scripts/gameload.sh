#!/usr/bin/env bash
# A headless run of Back while the listen-and-find game loads, by remote at 1920x1080: category 1, Down
# puts the focus on the play button, OK asks for the game, and Back (as soon as the key guard lets it)
# closes the deck while the game's package is still loading. The game must not open over the menu, no
# recording of the closed deck may be asked for, and the menu goes on; then the category and its game
# open again as usual. So that the Back surely comes during the load, the run uses a copy of the package
# (links to its files) whose game folder also holds a dozen slow documents, which the load reads and the
# animation converter ignores. A second run closes the deck while a word is said and then opens and
# closes the exit box over the menu. gameload_check.py reads the logs.
# Usage: gameload.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"
source_dir="$(cd "${VELMI_SOURCE_DIR:-$here/../..}" && pwd)"

slow="$work/slow"
mkdir -p "$slow"
cp -rs "$source_dir/assets" "$slow/assets"
game="$slow/assets/ui/1920x1080/game"
# A JSON text of a million escaped letters: about a tenth of a second of parsing each, three at a time.
/usr/bin/env python3 -c 'import sys; open(sys.argv[1], "w").write("\"" + "\\u0041" * 1000000 + "\"")' "$work/slow.json"
for k in $(seq -w 1 12); do ln -s "$work/slow.json" "$game/zz-slow-$k.json"; done
export VELMI_INSTALL_DIR="$slow"

{
    to_play_button
    echo "key Enter        # the game is asked for and loads"
    echo "await box.request ui=找一找"
    echo "wait 110         # past the key guard"
    echo "key Back         # the deck closes under the loading game"
    echo "await deck.return"
    echo "await menu.action action=rest 30000"
    echo "wait 150"
    echo "key Enter        # category 1 again"
    echo "await deck.shown 60000"
    echo "wait 2500"
    echo "key Down"
    echo "await deck.focus on=play"
    echo "wait 150"
    echo "key Enter        # and its game, which opens over the deck"
    echo "await game.shown round=1 60000"
    echo "wait 150"
    echo "key Back"
    echo "await box.close ui=找一找"
    echo "wait 150"
    echo "key Back"
    echo "await menu.action action=rest 30000"
    echo "quit"
} > "$work/back.txt"

# Back while card 1 is being said (the word plays out), then the exit box over the menu, which stops it,
# closed again: nothing of the closed deck may sound again.
{
    echo "await menu.action action=rest frame=32 60000"
    echo "key Enter        # category 1"
    echo "await sound.start name=101_cn 60000"
    echo "key Back         # the deck closes mid-word"
    echo "await deck.return"
    echo "wait 150"
    echo "key Back         # on item 1: the exit box"
    echo "await box.open ui=退出弹窗"
    echo "wait 150"
    echo "key Back"
    echo "await box.close ui=退出弹窗"
    echo "wait 1500"
    echo "quit"
} > "$work/word.txt"

run back
run word
rm -rf "$slow" "$work/slow.json"

/usr/bin/env python3 "$here/gameload_check.py" "$work" || fail "the run's events are wrong"
echo "gameload: ok"
