# Shared start of the scripted runs: `source common.bash "$@"` with the arguments PATH_TO_VELMI WORKDIR.
# Sets velmi, work (emptied and created) and here (this folder), and defines fail, run and
# to_play_button.
velmi="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*"
    exit 1
}

# run NAME [OPTION...]: the headless binary plays $work/NAME.txt with its own storage folder, writing
# $work/NAME.jsonl (events) and $work/NAME.out (output); a status other than 0 fails the run.
run() {
    local name="$1"
    shift
    local status=0
    timeout 150 "$velmi" --headless "$@" --storage "$work/storage-$name" --events "$work/$name.jsonl" \
        --script "$work/$name.txt" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "the $name run ended with status $status"; }
}

# to_play_button: script lines from the menu at rest to the focus on category 1's play button, with card 1
# grown in.
to_play_button() {
    echo "await menu.action action=rest frame=32 60000"
    echo "key Enter        # category 1"
    echo "await deck.shown 60000"
    echo "wait 2500        # card 1 grows in"
    echo "key Down         # the focus on the play button"
    echo "await deck.focus on=play"
    echo "wait 150"
}
