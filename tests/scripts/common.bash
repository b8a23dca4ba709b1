# Shared start of the scripted runs: `source common.bash "$@"` with the arguments PATH_TO_VELMI WORKDIR.
# Sets velmi, work (emptied and created) and here (this folder), and defines fail and run.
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
