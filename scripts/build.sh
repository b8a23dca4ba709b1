#!/usr/bin/env bash
# Configures and builds Velmi into ${VELMI_BUILD_DIR:-build}. Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELMI_BUILD_DIR:-build}"
# One compile job per core, but no more than the memory holds (a sanitized C++ compile can take 1.5 GB).
cores=$(nproc)
mem_kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
jobs=$(( mem_kb / 1572864 ))
[ "$jobs" -lt 1 ] && jobs=1
[ "$jobs" -gt "$cores" ] && jobs=$cores
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" -j "${VELMI_JOBS:-$jobs}"
