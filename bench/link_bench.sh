#!/usr/bin/env bash
# Upload and sync over a slow link: bench/link_proxy.py between the clients and tavrel-sim, a
# fixed one-way delay and a rate cap per direction, shared by all connections.
#  1. Upload per record in round trips at 50 and 100 ms (10 Mbit/s each way): 30 car records
#     without photos, beside one curl process posting the same request bodies, a connection each.
#  2. The whole sample device by `tavrel-cli sync` at 50 ms and 10 Mbit/s, against its limit:
#     the longer of its uploads alone (the five `upload` runs) and its lists alone
#     (`download --all`); their sum is what the uploads followed by the lists would take.
#  3. A 1 Mbit/s uplink (10 Mbit/s down, 50 ms): one car whose request is 1.47 MB, more than ten
#     seconds of uplink: it must upload and be marked once, and the simulator hold one copy.
# No figure is a pass or fail except that of 3.
#   bench/link_bench.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
proxy=$(realpath bench/link_proxy.py)
ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d)
device_root=$(mktemp -d -p "$ram")
soap=18881
link=18891
sim_pid= proxy_pid=
trap 'kill $sim_pid $proxy_pid 2>/dev/null || true; rm -rf "$work" "$device_root"' EXIT
config=$work/config.ini
"$cli" --config "$config" pending --help >/dev/null  # writes the defaults
sed -i "s/^port=8001$/port=$link/; s/^port=8007$/port=$((link + 1))/" "$config"

wait_for_port() {
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.1; done
  echo "nothing answers on port $1" >&2
  return 1
}
stop() {  # stop PID: ends a process this script started
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
serve() {  # serve DATA_DIR [options]: a fresh simulator
  stop "$sim_pid"
  local data=$1
  shift
  "$sim" serve --data "$data" --soap-port $soap --download-port $((soap + 1)) "$@" >/dev/null &
  sim_pid=$!
  wait_for_port $soap
}
open_link() {  # open_link ROUND_TRIP_MS UP_KBIT DOWN_KBIT
  stop "$proxy_pid"
  python3 "$proxy" --forward $link:$soap --forward $((link + 1)):$((soap + 1)) \
    --delay-ms "$(echo "$1 / 2" | bc -l)" --up-kbit "$2" --down-kbit "$3" --stats "$work/link" &
  proxy_pid=$!
  wait_for_port $link
}
link_idle() {  # waits until no connection is open on the link (a minute at most)
  for _ in $(seq 600); do
    [ "$(cut -d' ' -f4 "$work/link" 2>/dev/null)" = 0 ] && return 0
    sleep 0.1
  done
}
make_device() {  # make_device [make-device options]: a fresh device in RAM
  rm -rf "$device_root/device"
  # A sample device is the same every time: to the journal its records would be sent already.
  rm -f "$work/upload-journal.jsonl"
  "$sim" make-device "$device_root/device" "$@" >/dev/null
}
cars_only() { echo --cars "$1" --persons 0 --articles 0 --check-persons 0 --check-cars 0; }
now() { date +%s.%N; }
since() { echo "$(now) - $1" | bc -l; }
run_cli() { "$cli" --config "$config" "$@" --device "$device_root/device" >/dev/null 2>&1; }

echo "load: $(uptime)"

# 1. Round trips per record.
records=30
make_device $(cars_only $records) --photo-bytes 0
serve "$work/capture" --keep-requests "$work/requests"
stop "$proxy_pid"
sed -i "s/^port=$link$/port=$soap/" "$config"
run_cli upload --kind car
sed -i "s/^port=$soap$/port=$link/" "$config"
curl_config=$work/curl.cfg
: > "$curl_config"
for body in "$work"/requests/*.xml; do
  cat >> "$curl_config" <<CFG
url = "http://127.0.0.1:$link/DEZServiceEx.asmx"
header = "Content-Type: text/xml; charset=utf-8"
header = "SOAPAction: \"ZELK.PDA.DEZ.WebService/uploadCar\""
header = "Expect:"
header = "Connection: close"
request = "POST"
upload-file = "$body"
output = "/dev/null"
next
CFG
done
sed -i '$d' "$curl_config"
serve "$work/sim-rtt"
for rtt in 50 100; do
  open_link $rtt 10000 10000
  make_device $(cars_only $records) --photo-bytes 0
  start=$(now)
  run_cli upload --kind car
  t=$(since "$start")
  start=$(now)
  curl -s -K "$curl_config" > /dev/null
  c=$(since "$start")
  printf 'upload at %d ms, 10 Mbit/s: %d records without photos: tavrel-cli %.2f round trips per record (%.2f s), one curl process %.2f (%.2f s)\n' \
    $rtt $records "$(echo "$t * 1000 / $records / $rtt" | bc -l)" "$t" \
    "$(echo "$c * 1000 / $records / $rtt" | bc -l)" "$c"
done

# 2. The whole device, against its limit.
open_link 50 10000 10000
make_device
start=$(now)
for kind in car person article check-person check-car; do run_cli upload --kind $kind; done
uploads=$(since "$start")
start=$(now)
run_cli download --all
lists=$(since "$start")
make_device
start=$(now)
run_cli sync
synced=$(since "$start")
limit=$(printf '%s\n' "$uploads" "$lists" | sort -g | tail -1)
printf 'sync of the sample device at 50 ms, 10 Mbit/s: %.2f s against a limit of %.2f s (%.2f x; uploads alone %.2f s, lists alone %.2f s, one after the other %.2f s)\n' \
  "$synced" "$limit" "$(echo "$synced / $limit" | bc -l)" "$uploads" "$lists" \
  "$(echo "$uploads + $lists" | bc -l)"

# 3. A record longer than the answer's time-out on a 1 Mbit/s uplink.
serve "$work/sim-slow" --keep-requests "$work/slow-requests"
open_link 50 1000 10000
make_device $(cars_only 1) --photo-bytes 262144
journal_marks() { grep -c '"device":"marked"' "$work/upload-journal.jsonl" 2>/dev/null || true; }
marks_before=$(journal_marks)
start=$(now)
status=0
run_cli upload --kind car || status=$?
t=$(since "$start")
left=$("$cli" --config "$config" pending --device "$device_root/device" --kind car 2>/dev/null |
  grep -c . || true)
link_idle  # a request the client gave up on may still be on its way to the simulator
copies=$(find "$work/sim-slow/uploads" -name '*.json' | wc -l)
bytes=$(cat "$work"/slow-requests/*.xml 2>/dev/null | wc -c)
marks=$(( $(journal_marks) - marks_before ))
printf 'upload of a %.2f MB record on a 1 Mbit/s uplink: exit %d in %.1f s, %s left waiting, marked %d time(s), %d copy(ies) at the simulator\n' \
  "$(echo "$bytes / 1000000" | bc -l)" $status "$t" "$left" $marks "$copies"
[ $status = 0 ] && [ "$left" = 0 ] && [ $marks = 1 ] && [ "$copies" = 1 ]
