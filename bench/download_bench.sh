#!/usr/bin/env bash
# Blacklist download: eight lists at once with `tavrel-cli download --all`, against eight
# parallel shell pipelines doing the same work (curl into the local folder, copy beside the
# device file, rename over it, remove the local file), in the same run. Repeated for 1 MiB and
# 64 MiB lists to show that the client's peak memory does not follow the file size.
#   bench/download_bench.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$build/tools/sim/tavrel-sim
cli=$build/src/cli/tavrel-cli
work=$(mktemp -d)
port=18901
lists=(Escapee Suspect BDQCar SuspectCar Investigate Drug Petition Important)
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$work"' EXIT

"$sim" make-device "$work/device" --cars 0 --persons 0 --articles 0 --check-persons 0 \
  --check-cars 0 >/dev/null
device_dir="$work/device/Program Files/PORVAN-CAB/database/blacklist"
"$cli" --config "$work/config.ini" download --help >/dev/null  # writes the defaults
sed -i "s/^port=8007$/port=$port/" "$work/config.ini"
mkdir -p "$work/sim/blacklists"
"$sim" serve --data "$work/sim" --soap-port $((port + 1)) --download-port $port >/dev/null &
sim_pid=$!
sleep 0.5
day=$(date +%Y%m%d)

pipelines() {
  mkdir -p "$work/pipe-download"
  local pids=()
  for name in "${lists[@]}"; do
    (
      curl -s -o "$work/pipe-download/$name.db3" \
        "http://127.0.0.1:$port/$day/%E9%BB%91%E5%90%8D%E5%8D%95/$name.txt"
      cp "$work/pipe-download/$name.db3" "$device_dir/$name.db3.part"
      sync "$device_dir/$name.db3.part"
      mv "$device_dir/$name.db3.part" "$device_dir/$name.db3"
      rm "$work/pipe-download/$name.db3"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}"
}

for mib in 1 64; do
  for name in "${lists[@]}"; do
    head -c $((mib * 1048576)) /dev/urandom > "$work/sim/blacklists/$name.txt"
  done
  sync
  /usr/bin/time -v -o "$work/time.txt" \
    "$cli" --config "$work/config.ini" download --device "$work/device" --all >/dev/null 2>&1
  cli_seconds=$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk '{print $NF}' |
    awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(grep 'Maximum resident set size' "$work/time.txt" | awk '{print $NF}')
  start=$(date +%s.%N)
  pipelines
  end=$(date +%s.%N)
  pipe_seconds=$(echo "$end - $start" | bc -l)
  printf '%2d MiB lists: tavrel-cli %.2f s, pipelines %.2f s, ratio %.2f; tavrel-cli peak RSS %.1f MiB\n' \
    "$mib" "$cli_seconds" "$pipe_seconds" "$(echo "$cli_seconds / $pipe_seconds" | bc -l)" \
    "$(echo "$rss / 1024" | bc -l)"
done
