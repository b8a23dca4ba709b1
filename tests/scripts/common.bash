# Shared start of the scripted runs: `source common.bash "$@"` with the arguments PATH_TO_VELMI WORKDIR.
# Sets velmi, work (emptied and created) and here (this folder), and defines fail.
velmi="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*"
    exit 1
}
