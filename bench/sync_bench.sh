#!/usr/bin/env bash
# The end-of-shift routine on the sample device: the 设备同步 window's one click (offscreen)
# against what it replaces, the five `tavrel-cli upload` runs and one `download --all`, on the
# same fresh device and the same simulator, alternately, three runs each. Goal: the window within
# 1.1 × the command-line runs.
#   bench/sync_bench.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
gui=$(realpath "$build/bench/sync_window_bench")
work=$(mktemp -d)
roots=$(mktemp -d)
soap=18821
sim_pid=
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$work" "$roots"' EXIT
export QT_QPA_PLATFORM=offscreen TAVREL_CONFIG=$work/config.ini TAVREL_DEVICE_ROOTS=$roots/device

"$cli" --config "$work/config.ini" sync --help >/dev/null  # writes the defaults
sed -i "s/^port=8001$/port=$soap/; s/^port=8007$/port=$((soap + 1))/" "$work/config.ini"
"$sim" serve --data "$work/sim" --soap-port $soap --download-port $((soap + 1)) >/dev/null &
sim_pid=$!
for _ in $(seq 100); do
  (exec 3<>/dev/tcp/127.0.0.1/$soap) 2>/dev/null && break
  sleep 0.1
done

fresh_device() {
  rm -rf "$roots/device"
  # A sample device is the same every time: to the journal its records would be sent already.
  rm -f "$work/upload-journal.jsonl"
  "$sim" make-device "$roots/device" >/dev/null
}
cli_routine() {
  for kind in car person article check-person check-car; do
    "$cli" --config "$work/config.ini" upload --device "$roots/device" --kind "$kind" >/dev/null 2>&1
  done
  "$cli" --config "$work/config.ini" download --device "$roots/device" --all >/dev/null 2>&1
}

window_runs=() cli_runs=()
for run in 1 2 3; do
  fresh_device
  window_runs+=("$("$gui" 2>/dev/null)")
  fresh_device
  start=$(date +%s.%N)
  cli_routine
  end=$(date +%s.%N)
  cli_runs+=("$(echo "$end - $start" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
w=$(median "${window_runs[@]}")
c=$(median "${cli_runs[@]}")
printf 'sync of the sample device: window %.2f s, tavrel-cli 5 uploads + download --all %.2f s, window/cli %.2f (median of 3; runs %s / %s)\n' \
  "$w" "$c" "$(echo "$w / $c" | bc -l)" "${window_runs[*]}" "${cli_runs[*]}"
