#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS (default 30) on a
# scratch copy of its seed corpus (fuzz/corpus/<target>/ stays as committed). Exits non-zero when a
# target crashes, leaks or times out; the input that did it is left in build-fuzz/artifacts/<target>/.
set -euo pipefail
seconds="${1:-30}"
cd "$(dirname "$0")/.."
build="${VELMI_FUZZ_BUILD_DIR:-build-fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DVELMI_FUZZ=ON -DVELMI_TESTS=OFF -DVELMI_BENCH=OFF -DVELMI_SANITIZE=OFF >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }

targets=()
for seeds in fuzz/corpus/*/; do
    targets+=("$(basename "$seeds")")
done
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "${targets[@]}"; do
    scratch="fuzz/corpus-run/$target"
    artifacts="$build/artifacts/$target"
    rm -rf "$scratch"
    mkdir -p "$scratch" "$artifacts"
    cp fuzz/corpus/"$target"/* "$scratch"/
    log="$build/fuzz-$target.log"
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" >"$log" 2>&1; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
        echo "fuzz_$target: ${runs:-?} runs in ${seconds} s, no crash"
    else
        echo "fuzz_$target: FAILED, see $log and $artifacts" >&2
        tail -n 40 "$log" >&2
        status=1
    fi
done
exit "$status"
