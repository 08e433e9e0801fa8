#!/usr/bin/env bash
# The upload dialog, offscreen:
#  1. 50 000 waiting car records: from opening the dialog (the query starts) to the final count
#     text, and the longest pause of the UI thread meanwhile (a 10 ms timer's largest gap).
#  2. Uploading 200 car records with four 256 KiB photos through the dialog against
#     `tavrel-cli upload` on the same records, alternately, three runs each.
# The device lives in RAM (/dev/shm when there is one); the sink reads every body before it
# answers (see upload_sink.sh).
#   bench/upload_dialog_bench.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
gui=$(realpath "$build/bench/upload_dialog_bench")
ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d)
roots=$(mktemp -d -p "$ram")
port=18811
sink_pid=
source bench/upload_sink.sh
trap 'kill $sink_pid 2>/dev/null || true; rm -rf "$work" "$roots"' EXIT
export QT_QPA_PLATFORM=offscreen TAVREL_CONFIG=$work/config.ini TAVREL_DEVICE_ROOTS=$roots/device

"$cli" --config "$work/config.ini" pending --help >/dev/null
sed -i "s/^port=8001$/port=$port/" "$work/config.ini"
make_device() {
  rm -rf "$roots/device"
  # A sample device is the same every time: to the journal its records would be sent already.
  rm -f "$work/upload-journal.jsonl"
  "$sim" make-device "$roots/device" --cars "$1" --persons 0 --articles 0 --check-persons 0 \
    --check-cars 0 --photo-bytes "$2" >/dev/null
}

make_device 50000 0
"$gui" list

start_body_sink "$build" $port "$work/sink" || { echo "the body sink did not start" >&2; exit 1; }

dialog_runs=() cli_runs=()
for run in 1 2 3; do
  make_device 200 262144
  dialog_runs+=("$("$gui" upload 2>/dev/null)")
  make_device 200 262144
  start=$(date +%s.%N)
  "$cli" --config "$work/config.ini" upload --device "$roots/device" --kind car >/dev/null 2>&1
  end=$(date +%s.%N)
  cli_runs+=("$(echo "$end - $start" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
d=$(median "${dialog_runs[@]}")
c=$(median "${cli_runs[@]}")
printf 'upload of 200 records: dialog %.2f s, tavrel-cli %.2f s, dialog/cli %.2f (median of 3; runs %s / %s)\n' \
  "$d" "$c" "$(echo "$d / $c" | bc -l)" "${dialog_runs[*]}" "${cli_runs[*]}"
