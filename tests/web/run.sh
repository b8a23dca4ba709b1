#!/usr/bin/env bash
# The browser test of the web page (browser.test.mjs): installs Debian's chromium and the test's npm
# package when missing, then runs it against dist/web/ (scripts/web.sh builds it). Screenshots go to
# build-web/screens/.
# Usage: tests/web/run.sh [DIST_DIR]   (VELMI_CHROMIUM names another browser binary)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dist="$(cd "${1:-$root/dist/web}" && pwd)"
[ -f "$dist/index.html" ] || { echo "tests/web: no page in $dist (run scripts/web.sh)" >&2; exit 1; }

if [ -z "${VELMI_CHROMIUM:-}" ] && ! command -v chromium > /dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends chromium
fi
cd "$here"
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
fi
export VELMI_WEB_DIST="$dist"
export VELMI_WEB_SCREENS="${VELMI_WEB_SCREENS:-$root/${VELMI_WEB_BUILD_DIR:-build-web}/screens}"
exec node --test --test-reporter=spec --test-concurrency=1 browser.test.mjs
