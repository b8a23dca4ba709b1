#!/usr/bin/env bash
# Headless starts of the application on copies of its package with one part damaged each: the main
# screen's description, atlas picture or atlas missing or broken, a card picture or recording broken, the
# card catalogue missing or broken. None may crash or hang; a main screen that cannot be shown, or a
# missing catalogue, ends the start with a message and status 1; anything else leaves the application
# working (it quits from the script with status 0 and its keys keep their focus events). Damaged card
# files leave category 1 opening with what it has, each lost file named; a category with nothing to show
# is refused and the menu comes back. damaged_check.py makes the copies, runs the starts and checks them.
# Usage: damaged.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

/usr/bin/env python3 "$here/damaged_check.py" "$velmi" "${VELMI_SOURCE_DIR:-$here/../..}" "$work" ||
    fail "a damaged package was not handled"
echo "damaged: ok"
