#!/usr/bin/env bash
# Installs what Velmi needs on Debian 12, in sets; safe to run again, and installs only what is missing.
#     scripts/deps.sh                 building and running (scripts/run.sh)
#     scripts/deps.sh test            that, and what the tests, benchmarks and fuzzers need (scripts/test.sh)
#     scripts/deps.sh package         that, and the Debian package tools (scripts/package.sh)
#     scripts/deps.sh arm64           the arm64 cross toolchain, qemu-user and the arm64 libraries
#     scripts/deps.sh -- PACKAGE...   only the packages named (other scripts install theirs this way)
# Several sets may be named at once, and packages after "--" with them. Every apt and dpkg call waits up to VELMI_APT_WAIT seconds
# (default 600) for the package manager's locks, as on a fresh machine where unattended upgrades run.
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config git
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libmpg123-dev
    zlib1g-dev libpng-dev libpugixml-dev nlohmann-json3-dev libcurl4-openssl-dev libstb-dev
    libegl-mesa0 libgl1-mesa-dri ca-certificates
)
test_packages=(
    libcpp-httplib-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev
    python3 sox lame openssl
)
package_packages=(dpkg-dev file lintian desktop-file-utils appstream ccache)
arm64_packages=(
    crossbuild-essential-arm64 qemu-user-static
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libsdl2-ttf-dev:arm64 libmpg123-dev:arm64 zlib1g-dev:arm64
    libpng-dev:arm64 libpugixml-dev:arm64 libcurl4-openssl-dev:arm64 libcpp-httplib-dev:arm64
    libstb-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libegl-mesa0:arm64 libgl1-mesa-dri:arm64
)

wait_s="${VELMI_APT_WAIT:-600}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Runs a package-manager command, trying again every 5 s while another one holds its lock. apt-get
# install waits by itself (DPkg::Lock::Timeout); apt-get update (the lists lock) and dpkg do not.
locked() {
    local start out status
    start=$(date +%s)
    while true; do
        status=0
        out="$("$@" 2>&1)" || status=$?
        if [ "$status" -eq 0 ]; then
            [ -z "$out" ] || printf '%s\n' "$out"
            return 0
        fi
        if ! grep -qiE 'could not get lock|unable to (lock|acquire)|dpkg status database is locked' <<< "$out" ||
            [ $(($(date +%s) - start)) -ge "$wait_s" ]; then
            printf '%s\n' "$out" >&2
            return "$status"
        fi
        echo "deps.sh: waiting for the package manager's lock ($1 $2)" >&2
        sleep 5
    done
}

apt_options=(-o "DPkg::Lock::Timeout=$wait_s" -y -qq --no-install-recommends)

sets=()
wanted=()
while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
        shift
        wanted+=("$@")
        break
    fi
    sets+=("$1")
    shift
done
[ ${#sets[@]} -gt 0 ] || [ ${#wanted[@]} -gt 0 ] || sets=(run)
[ ${#sets[@]} -eq 0 ] || wanted+=("${run_packages[@]}")
foreign=""
for s in "${sets[@]}"; do
    case "$s" in
    run) ;;
    test) wanted+=("${test_packages[@]}") ;;
    package) wanted+=("${package_packages[@]}") ;;
    arm64) wanted+=("${arm64_packages[@]}") foreign=arm64 ;;
    *) echo "deps.sh: unknown set '$s' (run, test, package, arm64)" >&2; exit 2 ;;
    esac
done

updated=0
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
    locked $sudo dpkg --add-architecture "$foreign"
    locked $sudo apt-get update -qq
    updated=1
fi

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
[ "$updated" = 1 ] || locked $sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" "${missing[@]}"
