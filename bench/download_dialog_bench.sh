#!/usr/bin/env bash
# The download dialog, offscreen: eight 64 MiB lists through 全部下载 against
# `tavrel-cli download --all` on the same lists and device, alternately, REPEATS runs each; the
# medians are compared. The dialog's time runs from the click to the last list's end (its
# process start is shown apart); the command's is its whole run. Server files, local download
# folder and device live in RAM (/dev/shm when there is one), so the figures show the programs,
# not the disk. Every run is checked: all eight succeeded and the device files equal the server's.
#   bench/download_dialog_bench.sh [BUILD_DIR [REPEATS]]      (default build/, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-5}
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
gui=$(realpath "$build/bench/download_dialog_bench")
ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$ram")
port=18921
sim_pid=
trap '[ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TAVREL_CONFIG=$work/config.ini TAVREL_DEVICE_ROOTS=$work/device
source bench/download_fixture.sh

prepare_download_device
for name in "${lists[@]}"; do
  publish_list "$name" 64
done
start_download_sim

check_device() {
  for name in "${lists[@]}"; do
    cmp -s "$work/sim/blacklists/$name.txt" "$device_dir/$name.db3" ||
      { echo "$1 left a wrong $name" >&2; exit 1; }
    rm "$device_dir/$name.db3"
  done
}

cli_run() {
  local start end
  start=$(date +%s.%N)
  "$cli" --config "$work/config.ini" download --device "$work/device" --all >/dev/null 2>&1
  end=$(date +%s.%N)
  check_device tavrel-cli
  echo "$end - $start" | bc -l >> "$work/cli.txt"
}

dialog_run() {
  local start end out seconds pause
  start=$(date +%s.%N)
  out=$("$gui")
  end=$(date +%s.%N)
  read -r seconds pause <<< "$out"
  check_device "the dialog"
  echo "$seconds" >> "$work/dialog.txt"
  echo "$end - $start - $seconds" | bc -l >> "$work/startup.txt"
  echo "$pause" >> "$work/pause.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/cli.txt"; : > "$work/dialog.txt"; : > "$work/startup.txt"; : > "$work/pause.txt"
for ((i = 0; i < repeats; i++)); do
  if ((i % 2 == 0)); then cli_run; dialog_run; else dialog_run; cli_run; fi
done
c=$(median < "$work/cli.txt")
d=$(median < "$work/dialog.txt")
printf '8 x 64 MiB lists (median of %d): dialog %.2f s, tavrel-cli %.2f s, dialog/cli %.3f\n' \
  "$repeats" "$d" "$c" "$(echo "$d / $c" | bc -l)"
printf '  dialog runs: %s\n  tavrel-cli runs: %s\n' "$(paste -sd' ' "$work/dialog.txt")" \
  "$(paste -sd' ' "$work/cli.txt")"
printf '  dialog process start and end, apart from the above: %.2f s (median); longest UI pause %d ms\n' \
  "$(median < "$work/startup.txt")" "$(sort -n "$work/pause.txt" | tail -1)"
