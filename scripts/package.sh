#!/usr/bin/env bash
# Makes Velmi's Debian packages with CPack, for amd64 (this machine) and arm64 (cross-built with Debian's
# multiarch), and checks them: lintian, appstreamcli, desktop-file-validate; for arm64 also the unit tests
# and one scripted headless run under qemu-user. Installs what it needs (as root, or with sudo).
#     scripts/package.sh              both architectures
#     scripts/package.sh arm64        one of them
# The .deb files go to ${VELMI_DIST_DIR:-dist}/; the builds to build-pkg-amd64/ and build-pkg-arm64/.
# VELMI_JOBS limits the compile jobs; VELMI_PACKAGE_TESTS=0 skips the arm64 tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(amd64 arm64)
for a in "${arches[@]}"; do
    case "$a" in amd64 | arm64) ;; *) echo "package.sh: unknown architecture '$a' (amd64, arm64)" >&2; exit 2 ;; esac
done
dist="${VELMI_DIST_DIR:-dist}"
jobs="${VELMI_JOBS:-$(nproc)}"
mkdir -p "$dist"

# What the builds and checks need (scripts/deps.sh waits for apt's locks): the package tools, and for arm64
# the cross toolchain, qemu-user and the arm64 libraries.
sets=(package)
for a in "${arches[@]}"; do
    [ "$a" = arm64 ] && sets+=(arm64)
done
scripts/deps.sh "${sets[@]}"

# Every unit test runs under qemu, the ones that start the local gateway too (through the same emulator).
# Left out are the tests that start an arm64 program from a script of the build machine, which would need
# the kernel to run arm64 binaries by itself (binfmt_misc, seldom in a container):
#   script.*                  the scripted runs of tests/scripts start the arm64 velmi from bash; the
#                             scripted start below stands for them
#   package.check.fixture.*   CMake's script runs the arm64 pkgcheck on each broken package (package.check
#                             itself, on the real package, runs under qemu)
#   velmi-amf.cli             its bash script runs the arm64 velmi-amf
ARM64_NOT_EMULATED='^(script\.|package\.check\.fixture\.|velmi-amf\.cli$)'

# The scripted run: the menu comes up, OK opens the first category, card 1 is shown. Emulated, the start
# is about ten times slower than natively (the menu came up after 16 s here), so the waits are long.
headless_run() {
    local work="$1"
    shift
    rm -rf "$work" && mkdir -p "$work"
    cat > "$work/run.txt" <<SCRIPT
wait 30000
key Enter
wait 30000
quit
SCRIPT
    local status=0
    VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx" SDL_RENDER_DRIVER="${SDL_RENDER_DRIVER:-software}" \
        timeout 600 "$@" --headless --script "$work/run.txt" --events "$work/events.jsonl" \
        --storage "$work/storage" > "$work/run.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || ! grep -q '"kind":"screen.show","ui":"主界面"' "$work/events.jsonl" ||
        ! grep -q '"kind":"deck.shown"' "$work/events.jsonl"; then
        cat "$work/run.out"
        echo "package.sh: the headless run of $* did not show the menu and open a deck (status $status)" >&2
        return 1
    fi
    echo "headless run: menu shown, deck opened ($*)"
}

check_deb() {
    local deb="$1"
    echo "== $deb"
    dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
    lintian --tag-display-limit 0 "$deb" || { echo "package.sh: lintian found errors in $deb" >&2; return 1; }
    local tmp
    tmp="$(mktemp -d)"
    dpkg-deb -x "$deb" "$tmp"
    appstreamcli validate --no-net "$tmp"/usr/share/metainfo/*.metainfo.xml
    desktop-file-validate "$tmp"/usr/share/applications/*.desktop
    rm -rf "$tmp"
}

for a in "${arches[@]}"; do
    build="build-pkg-$a"
    args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELMI_BENCH=OFF -DVELMI_FUZZ=OFF)
    if [ "$a" = arm64 ]; then
        args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64-linux-gnu.cmake")
        [ "${VELMI_PACKAGE_TESTS:-1}" = 1 ] && args+=(-DVELMI_TESTS=ON) || args+=(-DVELMI_TESTS=OFF)
    else
        args+=(-DVELMI_TESTS=OFF)
    fi
    command -v ccache > /dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$build" "${args[@]}"
    cmake --build "$build" -j "$jobs"
    if [ "$a" = arm64 ] && [ "${VELMI_PACKAGE_TESTS:-1}" = 1 ]; then
        # The unit tests run under qemu through CTest's emulator (ARM64_NOT_EMULATED above names what
        # is left out, and why).
        (cd "$build" && SDL_RENDER_DRIVER=software ctest -j "$jobs" --timeout 900 --output-on-failure \
            -E "$ARM64_NOT_EMULATED")
        headless_run "$build/headless-run" qemu-aarch64-static "$build/velmi"
    fi
    (cd "$build" && cpack -G DEB -B "$root/$build/cpack")
    deb="$(ls -t "$build"/cpack/velmi_*_"$a".deb | head -1)"
    cp "$deb" "$dist/"
    check_deb "$dist/$(basename "$deb")"
done
ls -l "$dist"/velmi_*.deb
