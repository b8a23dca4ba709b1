#!/usr/bin/env bash
# Headless starts of the application against the local gateway answering with hostile replies (a gzip
# reply that inflates to 1 GiB, 200 MB of garbage, a SID of 5,000,000 characters, members of the wrong
# type). Each must leave the application running with its keys working, its settings file untouched and
# its memory near that of a start with a sound reply. hostile_check.py runs the starts and checks them.
# Usage: hostile.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

gateway="${VELMI_GATEWAY:-$(dirname "$velmi")/tools/gateway/velmi-gateway}"
[ -x "$gateway" ] || fail "no gateway at $gateway (build the velmi-gateway target)"
/usr/bin/env python3 "$here/hostile_check.py" "$velmi" "$gateway" "$work" || fail "a hostile reply did harm"
echo "hostile: ok"
