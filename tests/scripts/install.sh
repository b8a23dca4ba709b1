#!/usr/bin/env bash
# The installed program: `cmake --install` of this build into a temporary prefix, then headless scripted
# runs of PREFIX/bin/velmi from another working folder. It must find its package (PREFIX/share/velmi) and
# its descriptor there, bring the menu up and open a deck, say nothing on a normal start, and print the
# descriptor's version with --version. Also checks the installed desktop entry, metainfo and icons.
# Usage: install.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

build="$(dirname "$velmi")"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.out" 2>&1 || { cat "$work/install.out"; fail "cmake --install failed"; }
installed="$prefix/bin/velmi"
[ -x "$installed" ] || fail "no program at $installed"
for f in share/velmi/assets/card.xml share/velmi/velmi-app.xml share/velmi/assets/licenses/fluent-emoji-MIT.txt \
    share/doc/velmi/README.md share/doc/velmi/copyright share/applications/com.orvale.velmi.desktop \
    share/metainfo/com.orvale.velmi.metainfo.xml share/icons/hicolor/scalable/apps/com.orvale.velmi.svg \
    share/icons/hicolor/512x512/apps/com.orvale.velmi.png share/icons/hicolor/16x16/apps/com.orvale.velmi.png \
    share/man/man6/velmi.6.gz; do
    [ -s "$prefix/$f" ] || fail "not installed: $f"
done

# Another working folder, far from the source tree and the build.
export VELMI_AMF_GATEWAY="http://127.0.0.1:9/Gateway.aspx"
unset VELMI_INSTALL_DIR
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
cat > "$work/deck.txt" <<SCRIPT
wait 2500       # splash, load, the menu comes in
key Enter       # category 1
wait 4000       # loaded, card 1 grows in
quit
SCRIPT
run() {
    local name="$1"
    shift
    local status=0
    timeout 120 "$installed" --headless --storage "$work/storage-$name" --events "$work/$name.jsonl" \
        --script "$work/deck.txt" "$@" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "the $name run ended with status $status"; }
}
run quiet
[ ! -s "$work/quiet.out" ] || { cat "$work/quiet.out"; fail "a normal start printed something"; }
run verbose --verbose
! grep -q "application descriptor" "$work/verbose.out" || { cat "$work/verbose.out"; fail "the installed descriptor was not read"; }

/usr/bin/env python3 - "$work" "$prefix" <<'PY' || fail "the installed program's runs are wrong"
import json, os, re, sys
work, prefix = sys.argv[1], sys.argv[2]
failures = []
version = re.search(r"<versionNumber>([^<]*)</versionNumber>", open(os.path.join(prefix, "share/velmi/velmi-app.xml")).read()).group(1)
for name in ("quiet", "verbose"):
    events = [json.loads(line) for line in open(os.path.join(work, name + ".jsonl"))]
    kinds = [e["kind"] for e in events]
    def first(pred):
        return next((i for i, e in enumerate(events) if pred(e)), None)
    start = first(lambda e: e["kind"] == "app.start")
    menu = first(lambda e: e["kind"] == "screen.show" and e.get("ui") == "主界面")
    deck = first(lambda e: e["kind"] == "deck.shown" and e.get("type") == 1)
    if start is None or events[start].get("version") != version:
        failures.append("%s: app.start without the descriptor's version %s" % (name, version))
    if menu is None:
        failures.append("%s: the menu never came up" % name)
    elif deck is None or deck < menu:
        failures.append("%s: category 1 did not open after the menu" % name)
    loads = [e for e in events if e["kind"] == "asset.load"]
    if (name == "verbose") != bool(loads):
        failures.append("%s: asset.load events %s" % (name, "missing" if name == "verbose" else "without --verbose"))
    if name == "quiet":
        # Every picture came from the installed package.
        missing = [e for e in events if e["kind"] == "sound.fail"]
        if missing:
            failures.append("quiet: sounds failed: %s" % missing[:2])
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY

out="$("$installed" --version)"
expected="velmi $(sed -n 's:.*<versionNumber>\(.*\)</versionNumber>.*:\1:p' "$prefix/share/velmi/velmi-app.xml")"
[ "$out" = "$expected" ] || fail "--version printed '$out', not '$expected'"
echo "install: ok"
