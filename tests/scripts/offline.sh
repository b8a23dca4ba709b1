#!/usr/bin/env bash
# --offline: a start sends nothing at all. The local gateway (velmi-gateway, built next to velmi under
# tools/gateway) listens where the start-up report goes; an offline start reaches the menu, takes the
# report as failed at once and leaves the gateway without a request, and so quiet that it prints nothing.
# A start without the option then reaches the same gateway, so the first one's silence is the option's.
# Usage: offline.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

gateway="${VELMI_GATEWAY:-$(dirname "$velmi")/tools/gateway/velmi-gateway}"
[ -x "$gateway" ] || fail "no gateway at $gateway (build the velmi-gateway target)"
"$gateway" --port 0 --max-requests 2 --lifetime 120 --json > "$work/gateway.log" 2> "$work/gateway.err" &
gateway_pid=$!
trap 'kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/gateway.log" "$work/gateway.err" | head -1)"
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || { cat "$work/gateway.log" "$work/gateway.err"; fail "the gateway did not start"; }
export VELMI_AMF_GATEWAY="http://127.0.0.1:$port/Gateway.aspx"

requests() { grep -c '"cmd"' "$work/gateway.log" || true; }

cat > "$work/offline.txt" <<SCRIPT
await net.fail 60000
await splash.removed 60000
quit
SCRIPT
status=0
timeout 120 "$velmi" --headless --offline --storage "$work/storage" --events "$work/offline.jsonl" \
    --script "$work/offline.txt" > "$work/offline.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/offline.out"; fail "the offline start ended with status $status"; }
[ ! -s "$work/offline.out" ] || { cat "$work/offline.out"; fail "the offline start printed something"; }
grep -q '"kind":"net.fail".*offline' "$work/offline.jsonl" ||
    fail "the offline start did not take its report as failed for being offline"
[ "$(requests)" -eq 0 ] || { cat "$work/gateway.log"; fail "the gateway saw a request from the offline start"; }

cat > "$work/online.txt" <<SCRIPT
await net.result 60000
quit
SCRIPT
status=0
timeout 120 "$velmi" --headless --storage "$work/storage" --events "$work/online.jsonl" \
    --script "$work/online.txt" > "$work/online.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/online.out"; fail "the online start ended with status $status"; }
[ "$(requests)" -eq 1 ] || { cat "$work/gateway.log"; fail "the online start's report did not reach the gateway"; }
echo "offline: ok"
