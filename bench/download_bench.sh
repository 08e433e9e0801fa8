#!/usr/bin/env bash
# Blacklist download: eight lists at once with `tavrel-cli download --all`, against eight
# parallel shell pipelines doing the same work (curl into a local folder, copy beside the
# device file, sync it, rename it over the device file, remove the local file), in the same
# run. Each side runs REPEATS times, the two alternating which goes first; the medians are
# compared. Repeated for 1 MiB and 64 MiB lists to show that the client's peak memory does not
# follow the file size. Every CLI run is checked: exit status 0 and the device files equal to
# the server's.
#   bench/download_bench.sh [BUILD_DIR [REPEATS]]      (default build/, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-5}
sim=$build/tools/sim/tavrel-sim
cli=$build/src/cli/tavrel-cli
work=$(mktemp -d)
port=18901
sim_pid=
trap '[ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null; rm -rf "$work"' EXIT
source bench/download_fixture.sh

prepare_download_device
start_download_sim
day=$(date +%Y%m%d)

now() { date +%s.%N; }

pipelines() {
  mkdir -p "$work/pipe-download"
  local pids=()
  for name in "${lists[@]}"; do
    (
      curl -s -f -o "$work/pipe-download/$name.db3" \
        "http://127.0.0.1:$port/$day/%E9%BB%91%E5%90%8D%E5%8D%95/$name.txt"
      cp "$work/pipe-download/$name.db3" "$device_dir/$name.db3.pipe"
      sync "$device_dir/$name.db3.pipe"
      mv "$device_dir/$name.db3.pipe" "$device_dir/$name.db3"
      rm "$work/pipe-download/$name.db3"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}"
}

# Seconds of one CLI run; its peak RSS (KiB) goes to $work/rss.
cli_run() {
  /usr/bin/time -f '%e %M' -o "$work/time.txt" \
    "$cli" --config "$work/config.ini" download --device "$work/device" --all >/dev/null 2>&1
  for name in "${lists[@]}"; do
    cmp -s "$work/sim/blacklists/$name.txt" "$device_dir/$name.db3" ||
      { echo "tavrel-cli left a wrong $name" >&2; exit 1; }
  done
  read -r seconds kib < "$work/time.txt"
  echo "$kib" >> "$work/rss"
  echo "$seconds"
}

pipe_run() {
  local start end
  start=$(now)
  pipelines
  end=$(now)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for mib in 1 64; do
  for name in "${lists[@]}"; do
    publish_list "$name" "$mib"
  done
  sync
  : > "$work/cli.txt"; : > "$work/pipe.txt"; : > "$work/rss"
  for ((i = 0; i < repeats; i++)); do
    if ((i % 2 == 0)); then
      cli_run >> "$work/cli.txt"; pipe_run >> "$work/pipe.txt"
    else
      pipe_run >> "$work/pipe.txt"; cli_run >> "$work/cli.txt"
    fi
  done
  cli_seconds=$(median < "$work/cli.txt")
  pipe_seconds=$(median < "$work/pipe.txt")
  rss=$(sort -n "$work/rss" | tail -1)
  printf '%2d MiB lists (median of %d): tavrel-cli %.2f s, pipelines %.2f s, ratio %.2f; tavrel-cli peak RSS %.1f MiB\n' \
    "$mib" "$repeats" "$cli_seconds" "$pipe_seconds" "$(echo "$cli_seconds / $pipe_seconds" | bc -l)" \
    "$(echo "$rss / 1024" | bc -l)"
done
