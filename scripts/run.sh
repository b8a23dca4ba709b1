#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine with what building and running need (not the test tools), builds
# Velmi and starts it. Arguments go to the application
# (for example --window 1280x720, or --headless --script FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DVELMI_TESTS=OFF -DVELMI_BENCH=OFF
exec "${VELMI_BUILD_DIR:-build}/velmi" "$@"
