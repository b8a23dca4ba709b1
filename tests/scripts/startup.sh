#!/usr/bin/env bash
# Start-ups that must stop with one clear line and status 1: no application package (an empty folder, a
# package without the main screen's animations for the aspect, an unreadable catalogue) and no display
# without --headless. A start without a sound card that prints nothing. Also --version and values given as
# --opt=value.
# Usage: startup.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"
printf 'wait 100\nquit\n' > "$work/quit.txt"

# expect NAME STATUS TEXT COMMAND...: the command ends with STATUS and its output is one line holding TEXT.
expect() {
    local name="$1" want="$2" text="$3"
    shift 3
    local status=0
    timeout 60 "$@" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" -eq "$want" ] || { cat "$work/$name.out"; fail "$name: status $status, not $want"; }
    grep -qF -- "$text" "$work/$name.out" || { cat "$work/$name.out"; fail "$name: no '$text'"; }
    [ "$(grep -c . "$work/$name.out")" -eq 1 ] || { cat "$work/$name.out"; fail "$name: more than one line"; }
}

mkdir -p "$work/empty"
expect empty 1 "velmi: no application package in $work/empty: the card catalogue assets/card.xml is missing" \
    env VELMI_INSTALL_DIR="$work/empty" "$velmi" --headless --script "$work/quit.txt" --storage "$work/st"

# A catalogue, but no main screen for the 4:3 aspect that a 2048x1536 window picks.
mkdir -p "$work/half/assets/ui/1920x1080/main"
cp "${VELMI_SOURCE_DIR:-$here/../..}/assets/card.xml" "$work/half/assets/"
touch "$work/half/assets/ui/1920x1080/main/main.json"
expect no-main 1 "in $work/half: the main screen's package assets/ui/2048x1536/main is missing or unreadable" \
    env VELMI_INSTALL_DIR="$work/half" "$velmi" --headless --window=2048x1536 --script "$work/quit.txt" \
    --storage "$work/st"

# An empty catalogue cannot be read as one.
mkdir -p "$work/blank/assets" && : > "$work/blank/assets/card.xml"
expect blank 1 "assets/card.xml is missing or unreadable" \
    env VELMI_INSTALL_DIR="$work/blank" "$velmi" --headless --script "$work/quit.txt" --storage "$work/st"

# No display and no --headless: SDL would fall back to a window nobody sees. (A machine with a display
# console may really open one; the script quits it.)
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$velmi" --script "$work/quit.txt" \
    --storage "$work/st" > "$work/nodisplay.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    [ "$status" -eq 1 ] || { cat "$work/nodisplay.out"; fail "no display: status $status, not 1"; }
    [ "$(cat "$work/nodisplay.out")" = "velmi: no display to open a window on (none of SDL's display drivers started); use --headless to run without one" ] ||
        { cat "$work/nodisplay.out"; fail "no display: not said in one line"; }
fi
# Named by the environment, the offscreen driver is what was asked for.
SDL_VIDEODRIVER=offscreen timeout 60 "$velmi" --window 640x360 --script "$work/quit.txt" --storage "$work/st" \
    > "$work/named.out" 2>&1 || { cat "$work/named.out"; fail "SDL_VIDEODRIVER=offscreen was refused"; }

# A start on a machine without a sound card prints nothing: SDL's ALSA driver finds no device (an empty
# ALSA configuration has not even the default PCM) and ALSA's own complaints go to the debug trace, which
# only --verbose prints. The start goes on without sound either way.
: > "$work/asound.conf"
printf 'await splash.removed 60000\nquit\n' > "$work/menu.txt"
for run in quiet verbose; do
    flags=(--headless --script "$work/menu.txt" --storage "$work/st")
    [ "$run" = verbose ] && flags+=(--verbose)
    status=0
    SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/asound.conf" timeout 60 "$velmi" "${flags[@]}" \
        > "$work/sound-$run.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/sound-$run.out"; fail "no sound card ($run): status $status"; }
done
[ ! -s "$work/sound-quiet.out" ] || { cat "$work/sound-quiet.out"; fail "a start without a sound card printed something"; }
grep -q "^ALSA lib" "$work/sound-verbose.out" ||
    { cat "$work/sound-verbose.out"; fail "the verbose start without a sound card shows no ALSA message"; }

expect version 0 "velmi 1." "$velmi" --version
status=0
"$velmi" --headless=yes > "$work/bad-flag.out" 2>&1 || status=$?
[ "$status" -eq 2 ] && [ "$(head -1 "$work/bad-flag.out")" = "velmi: option --headless takes no value" ] ||
    { cat "$work/bad-flag.out"; fail "--headless=yes: status $status"; }
echo "startup: ok"
