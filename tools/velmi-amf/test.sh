#!/usr/bin/env bash
# Runs velmi-amf on the fixtures in tests/fixtures/amf and on bad input:
#   bash test.sh PATH_TO_VELMI_AMF WORKDIR
set -uo pipefail
tool="$1"
work="$2"
fixtures="${VELMI_FIXTURES:-$(cd "$(dirname "$0")/../../tests/fixtures" && pwd)}/amf"
rm -rf "$work"
mkdir -p "$work"
failures=0

# expect NAME STATUS EXPECTED_STDOUT_OR_STDERR_PART -- ARGS...
expect() {
    local name="$1" status="$2" wanted="$3"
    shift 4
    "$tool" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    if [ "$got" != "$status" ]; then
        echo "FAIL $name: exit status $got, wanted $status"; cat "$work/err"; failures=$((failures + 1)); return
    fi
    local text
    if [ "$status" = 0 ]; then text="$(cat "$work/out")"; else text="$(cat "$work/err")"; fi
    if [[ "$text" != *"$wanted"* ]]; then
        echo "FAIL $name: output does not contain:"; echo "$wanted"; echo "--- got:"; echo "$text"
        failures=$((failures + 1)); return
    fi
    echo "ok   $name"
}

# The settings dictionary of tests/fixtures/amf/settings.amf3, as the reference implementations write it.
settings_hex="110700061b6261636b67726f756e644d703303061b7175696c6c616e5172636f"
settings_hex+="6465040106217175696c6c616e4465766963655349440607533432"

expect "roundtrip gives the same bytes" 0 "$settings_hex" -- roundtrip "$settings_hex"
expect "roundtrip takes spaced hex" 0 "0a0b010361040101" -- roundtrip "0a 0b 01 03 61" "04 01 01"
expect "roundtrip writes a repeated string as a reference" 0 "0905010603610600" -- roundtrip 09 05 01 06 03 61 06 03 61
expect "roundtrip refuses non-hex" 1 "not hex: 'z' at position 3" -- roundtrip "04z1"
expect "roundtrip refuses a cut value" 1 "bad AMF3: length runs past the end of the data at offset 2" -- roundtrip "06 05 61"
expect "roundtrip refuses trailing bytes" 1 "1 byte(s) after the value" -- roundtrip "04 01 01"

expect "show an object file" 0 '# object file: written 2024-05-01T08:30:00.000Z, payload 62 bytes (59 inflated)
dictionary (3) {
  "backgroundMp3" => true
  "quillanQrcode" => int 1
  "quillanDeviceSID" => "S42"
}' -- show "$fixtures/velmi.db"
expect "show the cache file keeps classes and doubles apart" 0 '  "BI.V1Api.Track_uid,1920" => object AMFData {
    Time: double 1714552200000.0
    Content: object DV.ChargeUI {
      HResult: double -2147467259.0
      Status: int 1
      SID: null' -- show "$fixtures/amf.dat"
expect "show --raw" 0 '"quillanQrcode" => int 1' -- show --raw "$fixtures/settings.amf3"
expect "show --packet" 0 'packet version 3, 0 header(s), 1 message(s)
message "/1/onResult" response "null":
  object DV.ChargeUI {' -- show --packet "$fixtures/reply.packet"

printf 'short' >"$work/short.db"
printf '0123456789abcdefnot zlib' >"$work/nozlib.db"
expect "show a missing file" 1 "cannot be opened" -- show "$work/missing.db"
expect "show a short file" 1 "not an object file: 5 bytes" -- show "$work/short.db"
expect "show a file without zlib" 1 "not a whole zlib stream" -- show "$work/nozlib.db"
expect "show --packet of a bare value" 1 "bad AMF packet" -- show --packet "$fixtures/settings.amf3"
# Input is read up to 64 MiB: an endless one stops there with an error, 64 MiB itself is read.
expect "show of an endless input stops at the limit" 1 "/dev/zero: longer than 64 MiB" -- show /dev/zero
expect "show --packet of an endless input too" 1 "longer than 64 MiB" -- show --packet /dev/zero
truncate -s 64M "$work/zeros"
expect "show --raw of 64 MiB is read" 0 "undefined
# 67108863 byte(s) after the value" -- show --raw "$work/zeros"
truncate -s 67108865 "$work/zeros"
expect "show --raw of a byte more is not" 1 "longer than 64 MiB" -- show --raw "$work/zeros"
rm -f "$work/zeros"

# Cycles and dates far from now.
expect "roundtrip keeps an array that contains itself" 0 "0903010900" -- roundtrip 09 03 01 09 00
printf '\x09\x03\x01\x09\x00' >"$work/cycle.amf3"
expect "show a cycle" 0 "[0] circular reference to the enclosing array" -- show --raw "$work/cycle.amf3"
printf '\x08\x01\x43\x3e\xb2\x08\xc2\xdc\x00\x00' >"$work/date.amf3"
expect "show the last date a date holds" 0 "date +275760-09-13T00:00:00.000Z" -- show --raw "$work/date.amf3"

expect "no command" 1 "usage: velmi-amf" --
expect "unknown command" 1 "usage: velmi-amf" -- list x

if [ "$failures" != 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
