#!/usr/bin/env bash
# Builds Velmi as a web page into dist/web/ with Debian 12's Emscripten, then, with --serve [PORT], serves it
# on 127.0.0.1 (port 8080 unless given).
#
# The C libraries the program links (zlib, libpng, FreeType, SDL2, SDL2_image, SDL2_ttf, mpg123, pugixml)
# come from Debian's own source packages and are built once into ${VELMI_WEB_BUILD_DIR:-build-web}/deps/
# (web/HOOKS.md describes that folder); later runs reuse them and only rebuild the program and the page.
# Installs what is missing (emscripten, dpkg-dev, a deb-src entry for the same archive) on the way.
#
#     scripts/web.sh                # build dist/web/
#     scripts/web.sh --serve 8000   # build, then serve it
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

serve=""
port=8080
while [ $# -gt 0 ]; do
    case "$1" in
    --serve)
        serve=1
        if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then
            port="$2"
            shift
        fi
        ;;
    -h | --help)
        sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "web.sh: unknown argument '$1' (usage: scripts/web.sh [--serve [PORT]])" >&2
        exit 2
        ;;
    esac
    shift
done

build="${VELMI_WEB_BUILD_DIR:-build-web}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"
deps="$build/deps"
prefix="$deps/prefix"
sources="$deps/src"
work="$deps/build"
stamps="$prefix/stamps"
dist="$root/dist/web"
jobs="${VELMI_JOBS:-$(nproc)}"
mkdir -p "$sources" "$work" "$stamps"

log() { echo "web.sh: $*"; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# --- What the build needs from Debian --------------------------------------------------------------------
install_packages() {
    local packages=(emscripten dpkg-dev cmake ninja-build python3 nlohmann-json3-dev libstb-dev)
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        log "installing ${missing[*]}"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# apt-get source needs source indexes of the same archive as the binary packages.
ensure_deb_src() {
    apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:' && return 0
    local list=/etc/apt/sources.list.d/velmi-web-src.sources
    log "adding the deb-src entry $list"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list" > /dev/null
    else
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\n%s\n%s\n' \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
            $sudo tee "$list" > /dev/null
    fi
    $sudo apt-get update -qq
}

# --- Debian source packages ------------------------------------------------------------------------------
# fetch PACKAGE: unpacks Debian's source package into $sources/PACKAGE (once). When apt-get source fails
# on a missing signature file (mpg123's .asc answers 404), the upstream tarball is checked against the
# .dsc's SHA-256 and unpacked as it is.
fetch() {
    local pkg="$1" dir="$sources/$1"
    [ -d "$dir" ] && return 0
    local tmp="$sources/.fetch-$pkg"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    log "fetching the source package $pkg"
    if ! (cd "$tmp" && apt-get source -qq "$pkg" > apt.log 2>&1); then
        local dsc orig sum
        dsc="$(ls "$tmp"/*.dsc 2>/dev/null | head -n 1)"
        orig="$(ls "$tmp"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1)"
        if [ -z "$dsc" ] || [ -z "$orig" ]; then
            cat "$tmp/apt.log" >&2
            echo "web.sh: could not fetch the source package $pkg" >&2
            exit 1
        fi
        sum="$(sha256sum "$orig" | cut -d' ' -f1)"
        if ! sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | grep -q " $sum [0-9]* $(basename "$orig")\$"; then
            echo "web.sh: $(basename "$orig") does not match the SHA-256 in $(basename "$dsc")" >&2
            exit 1
        fi
        log "$pkg: $(basename "$orig") matches its .dsc; unpacking it without Debian's changes"
        mkdir -p "$tmp/orig"
        tar -xf "$orig" -C "$tmp/orig"
    fi
    local unpacked
    local from="$tmp"
    [ -d "$tmp/orig" ] && from="$tmp/orig"
    unpacked="$(find "$from" -mindepth 1 -maxdepth 1 -type d ! -name orig | head -n 1)"
    [ -n "$unpacked" ] || { echo "web.sh: nothing unpacked for $pkg" >&2; exit 1; }
    mv "$unpacked" "$dir"
    rm -rf "$tmp"
}

# --- The libraries ---------------------------------------------------------------------------------------
# The libraries' optimisation goes through CMAKE_<LANG>_FLAGS_RELEASE (zlib's configure gets CFLAGS): the
# configure checks link at -O0, which saves Emscripten's JavaScript optimiser a second on each of hundreds.
# Debian's emscripten optimises its JavaScript with Debian's node-acorn, which a Node.js of its own (as
# NodeSource's) does not look for.
[ -d /usr/share/nodejs/acorn ] && export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
export PKG_CONFIG_PATH=""

# cmake_dep NAME SOURCE_DIR [CMAKE ARGS...]: configures, builds and installs a CMake project into $prefix.
cmake_dep() {
    local name="$1" dir="$2"
    shift 2
    [ -f "$stamps/$name" ] && return 0
    log "building $name"
    rm -rf "${work:?}/$name"
    emcmake cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" > "$work/$name.log" 2>&1 || {
        tail -n 40 "$work/$name.log" >&2
        echo "web.sh: configuring $name failed (log: $work/$name.log)" >&2
        exit 1
    }
    { cmake --build "$work/$name" -j "$jobs" && cmake --install "$work/$name"; } >> "$work/$name.log" 2>&1 || {
        tail -n 40 "$work/$name.log" >&2
        echo "web.sh: building $name failed (log: $work/$name.log)" >&2
        exit 1
    }
    touch "$stamps/$name"
}

build_sdl2() {
    fetch libsdl2
    cmake_dep sdl2 "$sources/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

build_zlib() {
    fetch zlib
    [ -f "$stamps/zlib" ] && return 0
    log "building zlib"
    rm -rf "${work:?}/zlib"
    cp -r "$sources/zlib" "$work/zlib"
    (cd "$work/zlib" && CFLAGS=-O2 emconfigure ./configure --static --prefix="$prefix" &&
        emmake make -j "$jobs" libz.a && emmake make install) > "$work/zlib.log" 2>&1 || {
        tail -n 40 "$work/zlib.log" >&2
        echo "web.sh: building zlib failed (log: $work/zlib.log)" >&2
        exit 1
    }
    touch "$stamps/zlib"
}

build_libpng() {
    fetch libpng1.6
    cmake_dep libpng "$sources/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_ROOT="$prefix"
}

build_freetype() {
    fetch freetype
    # On our zlib: without it FreeType compiles its own copy, whose symbols clash with zlib's at link time.
    cmake_dep freetype "$sources/freetype" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix"
}

build_sdl2_ttf() {
    fetch libsdl2-ttf
    cmake_dep sdl2_ttf "$sources/libsdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
        -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
}

# SDL2_image serves the screenshots (IMG_SavePNG, through libpng); the program decodes its pictures itself.
build_sdl2_image() {
    fetch libsdl2-image
    cmake_dep sdl2_image "$sources/libsdl2-image" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
        -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF \
        -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2_DIR="$prefix/lib/cmake/SDL2" -DZLIB_ROOT="$prefix" -DPNG_ROOT="$prefix"
}

build_pugixml() {
    fetch pugixml
    cmake_dep pugixml "$sources/pugixml" -DPUGIXML_BUILD_TESTS=OFF
}

# mpg123's own build knows no Emscripten (autotools) or stops at wasm32's 64-bit off_t beside a 32-bit
# long (its CMake port). The program needs only the library's generic decoder, built by web/mpg123/.
build_mpg123() {
    fetch mpg123
    cmake_dep mpg123 "$root/web/mpg123" -DMPG123_SOURCE_DIR="$sources/mpg123"
}

# Header-only libraries: Debian's own headers (and nlohmann_json's CMake files) copied into the prefix, so
# that no host include folder enters the web build.
install_headers() {
    [ -f "$stamps/headers" ] && return 0
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    rm -rf "$prefix/include/nlohmann" "$prefix/include/stb" "$prefix/share/cmake/nlohmann_json"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
    cp -r /usr/include/stb "$prefix/include/"
    touch "$stamps/headers"
}

# together PIDS...: waits for every background job and fails when one did.
together() {
    local failed=0 pid
    for pid in "$@"; do
        wait "$pid" || failed=1
    done
    [ "$failed" = 0 ] || { echo "web.sh: a library failed to build (see above)" >&2; exit 1; }
}

build_libraries() {
    local pkg
    for pkg in libsdl2 freetype libsdl2-ttf zlib libpng1.6 libsdl2-image pugixml mpg123; do
        fetch "$pkg"
    done
    install_headers
    # SDL2 first (the engine's web code compiles against it alone), beside the libraries that need none
    # of the others; SDL2_ttf and SDL2_image once SDL2, FreeType and libpng are in.
    build_sdl2 &
    local sdl=$!
    (build_zlib && build_freetype && build_libpng && build_pugixml && build_mpg123) &
    local rest=$!
    together "$sdl" "$rest"
    build_sdl2_ttf &
    local ttf=$!
    build_sdl2_image &
    together "$ttf" $!
    log "libraries ready in $prefix"
}

# --- The program -----------------------------------------------------------------------------------------
build_program() {
    local app="$build/app"
    log "building the program in $app"
    emcmake cmake -S "$root" -B "$app" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DVELMI_TESTS=OFF -DVELMI_BENCH=OFF -DVELMI_FUZZ=OFF > "$app.log" 2>&1 || {
        tail -n 40 "$app.log" >&2
        echo "web.sh: configuring the program failed (log: $app.log)" >&2
        exit 1
    }
    cmake --build "$app" --target velmi -j "$jobs"
}

# --- The page --------------------------------------------------------------------------------------------
# dist/web/: the shell page, the program, its package, the icons, the manifest and the service worker,
# whose cache is named after a hash of everything it serves (a new build replaces the cache whole).
assemble_page() {
    local app="$build/app" out="$dist.new"
    rm -rf "$out"
    mkdir -p "$out/icons" "$out/splash"
    cp "$app/velmi.js" "$app/velmi.wasm" "$app/velmi.data" "$out/"
    cp web/index.html web/velmi.webmanifest web/bye.html "$out/"
    local size
    for size in 48 64 128 256 512; do
        cp "packaging/icons/${size}x${size}/com.orvale.velmi.png" "$out/icons/velmi-$size.png"
    done
    cp packaging/icons/scalable/com.orvale.velmi.svg "$out/icons/velmi.svg"
    # The page's own splash while the package arrives: the program's splash picture of each aspect.
    local aspect
    for aspect in 1920x1080 2048x1536; do
        cp "assets/ui/$aspect/tolvera.png" "$out/splash/$aspect.png"
    done
    local files hash
    files="$(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
    hash="$(cd "$out" && echo "$files" | xargs sha256sum | sha256sum | cut -c1-16)"
    {
        echo "// Written by scripts/web.sh: this build's name and files."
        echo "const BUILD = \"$hash\";"
        echo "const FILES = ["
        echo "    \"./\","
        echo "$files" | sed 's/.*/    "&",/'
        echo "];"
        cat web/sw.js
    } > "$out/sw.js"
    echo "$hash" > "$out/build.txt"
    rm -rf "$dist"
    mv "$out" "$dist"
    log "dist/web/ written (build $hash)"
    local wasm gz
    wasm=$(stat -c %s "$dist/velmi.wasm")
    gz=$(gzip -9 -c "$dist/velmi.wasm" | wc -c)
    log "velmi.wasm $((wasm / 1024)) KiB ($((gz / 1024)) KiB gzip -9), velmi.data $(($(stat -c %s "$dist/velmi.data") / 1024)) KiB"
}

install_packages
ensure_deb_src
build_libraries
[ "${VELMI_WEB_DEPS_ONLY:-0}" = 1 ] && exit 0
build_program
assemble_page
if [ -n "$serve" ]; then
    log "serving dist/web/ on http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 web/serve.py --root "$dist" --port "$port"
fi
