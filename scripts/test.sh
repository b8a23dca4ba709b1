#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Velmi with its tests and runs every test with CTest.
# VELMI_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer, VELMI_WERROR=1 turns
# warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
args=()
[ "${VELMI_SANITIZE:-0}" = 1 ] && args+=(-DVELMI_SANITIZE=ON)
[ "${VELMI_WERROR:-0}" = 1 ] && args+=(-DVELMI_WERROR=ON)
scripts/build.sh "${args[@]}"
cd "${VELMI_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" --timeout 600
