#!/usr/bin/env bash
# Two headless starts of the application against the local gateway (velmi-gateway, built next to velmi
# under tools/gateway). The gateway answers the start-up report after 6 s with a student number and the
# QR flag, so the first start's menu comes up before the reply: it shows neither until the reply is kept,
# then its version line shows the number once a page turn has refreshed it. The second start reads the kept
# values at once and shows the QR picture. gateway_check.py reads the events logs, the gateway's log and
# the screenshots.
# Usage: gateway.sh PATH_TO_VELMI WORKDIR
set -euo pipefail
source "$(dirname "$0")/common.bash" "$@"

gateway="${VELMI_GATEWAY:-$(dirname "$velmi")/tools/gateway/velmi-gateway}"
[ -x "$gateway" ] || fail "no gateway at $gateway (build the velmi-gateway target)"

# Two requests, one per start; the gateway also ends by itself after two minutes.
"$gateway" --port 0 --max-requests 2 --lifetime 120 --delay 6000 \
    --hresult 0 --status 1 --tvstatus 1 --sid S42 > "$work/gateway.log" 2>&1 &
gateway_pid=$!
trap 'kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's|^velmi-gateway listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$work/gateway.log")"
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || { cat "$work/gateway.log"; fail "the gateway did not start"; }
export VELMI_AMF_GATEWAY="http://127.0.0.1:$port/Gateway.aspx"

# The runs wait for the application's own events, not the clock.
cat > "$work/first.txt" <<SCRIPT
# The menu is up; the reply is still on its way.
await splash.removed 60000
screenshot $work/first-before.png
# The reply has come and been kept; a swipe turns the page, and the page at rest refreshes the version line.
await settings.save 60000
swipe 1500 540 300 540 250
await menu.action action=rest 30000
screenshot $work/first.png
quit
SCRIPT
cat > "$work/second.txt" <<SCRIPT
await splash.removed 60000
screenshot $work/second.png
quit
SCRIPT

for run in first second; do
    status=0
    timeout 120 "$velmi" --headless --storage "$work/storage" --events "$work/$run.jsonl" \
        --script "$work/$run.txt" > "$work/$run.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$work/$run.out"; fail "the $run start ended with status $status"; }
done

/usr/bin/env python3 "$here/gateway_check.py" "$work" || fail "the runs' events, log or screenshots are wrong"
echo "gateway: ok"
