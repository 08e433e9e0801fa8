#!/usr/bin/env bash
# Upload throughput: 500 car records with four 256 KiB photos each, `tavrel-cli upload --kind car`
# against a local server that reads each request whole and answers "0" at once; compared in
# the same run with curl posting the same 500 request bodies one by one on fresh connections
# (the transport's lower bound). Also times `pending` for 50,000 waiting car records.
#   bench/upload_bench.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$build/tools/sim/tavrel-sim
cli=$build/src/cli/tavrel-cli
work=$(mktemp -d)
port=18801
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$work"' EXIT

"$cli" --config "$work/config.ini" pending --help >/dev/null  # writes the defaults
sed -i "s/^port=8001$/port=$port/" "$work/config.ini"
make_device() {
  rm -rf "$work/device"
  "$sim" make-device "$work/device" --cars 500 --persons 0 --articles 0 --check-persons 0 \
    --check-cars 0 --photo-bytes 262144 >/dev/null
}

# 1. Capture the 500 request bodies the client sends.
make_device
"$sim" serve --data "$work/sim" --soap-port $port --download-port $((port + 1)) \
  --accept-all --keep-requests "$work/requests" >/dev/null &
sim_pid=$!
sleep 0.5
"$cli" --config "$work/config.ini" upload --device "$work/device" --kind car >/dev/null 2>&1
request_bytes=$(du -cb "$work"/requests/*.xml | tail -1 | cut -f1)

# 2. The timed upload, on a fresh device.
make_device
sync
/usr/bin/time -v -o "$work/time.txt" \
  "$cli" --config "$work/config.ini" upload --device "$work/device" --kind car >/dev/null 2>&1
elapsed=$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk '{print $NF}')
seconds=$(echo "$elapsed" | awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
rss_kib=$(grep 'Maximum resident set size' "$work/time.txt" | awk '{print $NF}')

# 3. curl: the same bodies, one by one, each on a fresh connection.
start=$(date +%s.%N)
for body in "$work"/requests/*.xml; do
  curl -s -o /dev/null -H 'Content-Type: text/xml; charset=utf-8' \
    -H 'SOAPAction: "ZELK.PDA.DEZ.WebService/uploadCar"' -H 'Expect:' \
    --data-binary @"$body" "http://127.0.0.1:$port/DEZServiceEx.asmx"
done
end=$(date +%s.%N)
curl_seconds=$(echo "$end - $start" | bc -l)

photo_mb=$(echo "500 * 4 * 262144 / 1000000" | bc -l)
printf 'upload: 500 records in %.2f s = %.1f records/s, %.1f MB/s of photo data, peak RSS %.1f MiB\n' \
  "$seconds" "$(echo "500 / $seconds" | bc -l)" "$(echo "$photo_mb / $seconds" | bc -l)" \
  "$(echo "$rss_kib / 1024" | bc -l)"
printf 'curl lower bound: %.2f s for the same %.0f MB of requests; ratio %.2f\n' \
  "$curl_seconds" "$(echo "$request_bytes / 1000000" | bc -l)" "$(echo "$seconds / $curl_seconds" | bc -l)"

# 4. pending for 50,000 waiting records.
rm -rf "$work/device"
"$sim" make-device "$work/device" --cars 50000 --persons 0 --articles 0 --check-persons 0 \
  --check-cars 0 --photo-bytes 0 >/dev/null
start=$(date +%s.%N)
"$cli" --config "$work/config.ini" pending --device "$work/device" --kind car >/dev/null 2>&1
end=$(date +%s.%N)
printf 'pending: 50000 records listed in %.3f s\n' "$(echo "$end - $start" | bc -l)"
