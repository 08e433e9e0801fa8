#!/usr/bin/env bash
# Upload speed and memory, side by side in one run:
#  1. 200 car records with four 256 KiB photos each: `tavrel-cli upload --kind car` against one
#     curl process posting the same 200 request bodies (captured from the client) to the same
#     sink, alternately, three rounds. The sink (bench/body_sink, see upload_sink.sh) reads every
#     body before it answers, as a real service must. curl streams each body from its file
#     (`upload-file`, not `data-binary`, which reads the whole body into memory first) and says
#     "Connection: close", so that it opens a connection per request as the client does (this
#     curl ignores `fresh-connect` and `forbid-reuse` in a config file); the sink counts the
#     connections each client opened, and the bytes curl sent must be them all.
#     The device lives in RAM (/dev/shm when there is one), so the figure is the program's and
#     not the disk's: every mark is still a durable SQLite commit, timed separately at the end.
#  2. Peak memory against the largest request: one car with four 20 MiB photos, one person
#     with one 200 MiB photo.
#  3. `pending` for 50 000 waiting car records.
#   bench/upload_bench.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d)
device_root=$(mktemp -d -p "$ram")
port=18801
sim_pid=
source bench/upload_sink.sh
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$work" "$device_root"' EXIT

"$cli" --config "$work/config.ini" pending --help >/dev/null  # writes the defaults
sed -i "s/^port=8001$/port=$port/" "$work/config.ini"

serve() {  # serve [extra options]
  kill $sim_pid 2>/dev/null || true
  wait $sim_pid 2>/dev/null || true
  "$sim" serve --data "$work/sim" --soap-port $port --download-port $((port + 1)) --accept-all "$@" \
    >/dev/null &
  sim_pid=$!
  wait_for_port $port
}
make_device() {  # make_device CARS PERSONS PHOTO_BYTES
  rm -rf "$device_root/device"
  # A sample device is the same every time: to the journal its records would be sent already.
  rm -f "$work/upload-journal.jsonl"
  "$sim" make-device "$device_root/device" --cars "$1" --persons "$2" --articles 0 \
    --check-persons 0 --check-cars 0 --photo-bytes "$3" >/dev/null
}
seconds_of() { awk '/Elapsed \(wall clock\)/ {print $NF}' "$1" |
  awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }'; }
rss_mib_of() { awk '/Maximum resident set size/ {printf "%.1f", $NF / 1024}' "$1"; }

# 1. Capture the 200 request bodies the client sends, then time both clients.
records=200
make_device $records 0 262144
serve --keep-requests "$work/requests"
"$cli" --config "$work/config.ini" upload --device "$device_root/device" --kind car >/dev/null 2>&1
request_bytes=$(du -cb "$work"/requests/*.xml | tail -1 | cut -f1)
curl_config=$work/curl.cfg
: > "$curl_config"
for body in "$work"/requests/*.xml; do
  cat >> "$curl_config" <<CFG
url = "http://127.0.0.1:$port/DEZServiceEx.asmx"
header = "Content-Type: text/xml; charset=utf-8"
header = "SOAPAction: \"ZELK.PDA.DEZ.WebService/uploadCar\""
header = "Expect:"
header = "Connection: close"
request = "POST"
upload-file = "$body"
output = "/dev/null"
write-out = "%{size_upload}\\n"
next
CFG
done
sed -i '$d' "$curl_config"  # no transfer after the last

kill $sim_pid 2>/dev/null || true
wait $sim_pid 2>/dev/null || true
sim_pid=
start_body_sink "$build" $port "$work/sink" || { echo "the body sink did not start" >&2; exit 1; }
sim_pid=$sink_pid
connections() { sink_count $port | cut -d' ' -f1; }
tavrel_runs=() curl_runs=()
for run in 1 2 3; do
  make_device $records 0 262144
  sync
  before=$(connections)
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/rss.txt" \
    "$cli" --config "$work/config.ini" upload --device "$device_root/device" --kind car >/dev/null 2>&1
  end=$(date +%s.%N)
  tavrel_runs+=("$(echo "$end - $start" | bc -l)")
  tavrel_connections=$(( $(connections) - before ))
  rss=$(awk '{printf "%.1f", $1 / 1024}' "$work/rss.txt")
  left=$("$cli" --config "$work/config.ini" pending --device "$device_root/device" --kind car 2>/dev/null |
    grep -c . || true)
  before=$(connections)
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/rss.txt" curl -s -K "$curl_config" > "$work/sent.txt"
  end=$(date +%s.%N)
  curl_runs+=("$(echo "$end - $start" | bc -l)")
  curl_connections=$(( $(connections) - before ))
  sent=$(awk '{ s += $1 } END { print s }' "$work/sent.txt")
  [ "$sent" = "$request_bytes" ] || { echo "curl sent $sent of $request_bytes bytes" >&2; exit 1; }
  [ "$(sink_count $port | cut -d' ' -f2)" = 0 ] || { echo "the sink saw bodies end short" >&2; exit 1; }
  printf 'round %d: tavrel-cli %.3f s (%d connections, %s records left waiting), curl %.3f s (%d connections), ratio %.2f\n' \
    $run "${tavrel_runs[-1]}" $tavrel_connections "$left" "${curl_runs[-1]}" $curl_connections \
    "$(echo "${tavrel_runs[-1]} / ${curl_runs[-1]}" | bc -l)"
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
t=$(median "${tavrel_runs[@]}")
c=$(median "${curl_runs[@]}")
printf 'upload to a sink that reads every body: %d records (%.0f MB of requests): tavrel-cli %.3f s, one curl process %.3f s, ratio %.2f (median of 3; goal at most 1.3); tavrel-cli peak RSS %s MiB\n' \
  $records "$(echo "$request_bytes / 1000000" | bc -l)" "$t" "$c" "$(echo "$t / $c" | bc -l)" "$rss"
kill $sim_pid 2>/dev/null || true
wait $sim_pid 2>/dev/null || true
sim_pid=

# 2. Peak memory against the largest request body.
for shape in "1 0 20971520 car four-20-MiB-photos" "0 1 209715200 person one-200-MiB-photo"; do
  set -- $shape
  make_device "$1" "$2" "$3"
  rm -rf "$work/requests"
  serve --keep-requests "$work/requests"
  /usr/bin/time -v -o "$work/time.txt" \
    "$cli" --config "$work/config.ini" upload --device "$device_root/device" --kind "$4" >/dev/null 2>&1
  body=$(du -cb "$work"/requests/*.xml | tail -1 | cut -f1)
  rss=$(rss_mib_of "$work/time.txt")
  printf 'memory, %s: request body %.1f MiB, peak RSS %s MiB = %.2f x body + %.1f MiB (goal: at most 1.25 x body + 32 MiB)\n' \
    "$5" "$(echo "$body / 1048576" | bc -l)" "$rss" "$(echo "$rss * 1048576 / $body" | bc -l)" \
    "$(echo "$rss - $body / 1048576" | bc -l)"
done
rm -rf "$work/requests"

# 3. pending for 50 000 waiting records.
make_device 50000 0 0
start=$(date +%s.%N)
"$cli" --config "$work/config.ini" pending --device "$device_root/device" --kind car >/dev/null 2>&1
end=$(date +%s.%N)
printf 'pending: 50000 records listed in %.3f s\n' "$(echo "$end - $start" | bc -l)"

# What a disk adds: the same upload with the device on disk, where each mark is a synced commit.
make_device_on_disk() {
  rm -rf "$work/disk-device"
  "$sim" make-device "$work/disk-device" --cars $records --persons 0 --articles 0 \
    --check-persons 0 --check-cars 0 --photo-bytes 262144 >/dev/null
}
make_device_on_disk
serve
/usr/bin/time -v -o "$work/time.txt" \
  "$cli" --config "$work/config.ini" upload --device "$work/disk-device" --kind car >/dev/null 2>&1
printf 'upload with the device on disk (%s): %.2f s\n' "$(df --output=fstype "$work" | tail -1)" \
  "$(seconds_of "$work/time.txt")"
