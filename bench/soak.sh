#!/usr/bin/env bash
# The long form of the fault runs, by hand (CI runs the short form in tavrel_fault_tests):
#  1. Random refusals and dropped connections over RECORDS records (default 10 000, half car,
#     half check-car): FaultTest.RandomRefusalsAndDropsUntilNothingWaits over that many records,
#     tavrel-cli run again until nothing waits. It checks that every record is settled exactly
#     once after an upload the server stored and answered "0", that every attempt reached the
#     server once and every answer reached the program; it prints runs, refusals and drops.
#  2. Memory: peak RSS of one fault-free upload of 1 000 car records against one of 10 000. The
#     listing holds every waiting row (as the dialog shows them), so `pending` is measured at
#     both sizes too: the upload loop itself must stay within 2 MiB.
#   bench/soak.sh [BUILD_DIR] [RECORDS]      (default build/ and 10000)
set -euo pipefail
export LC_NUMERIC=C
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-10000}
tests=$(realpath "$build/tests/tavrel_fault_tests")
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
# Every mark is a synced commit: in RAM the figures are the program's, not the disk's.
ram=/dev/shm
[ -d "$ram" ] && [ -w "$ram" ] || ram=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$ram")
sim_pid=
trap '[ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

echo "1. refusals and dropped connections over $records records"
start=$(date +%s)
if ! TAVREL_SOAK_RECORDS=$records "$tests" \
    --gtest_filter=FaultTest.RandomRefusalsAndDropsUntilNothingWaits >"$work/soak.txt" 2>&1; then
  cat "$work/soak.txt"
  echo "soak: FAILED"
  exit 1
fi
sed -n 's/^\[ figures  \] /   /p' "$work/soak.txt"
echo "   passed in $(( $(date +%s) - start )) s"

echo "2. peak RSS of tavrel-cli, 1 000 against 10 000 waiting car records"
"$cli" --config "$work/config.ini" pending --help >/dev/null  # writes the defaults
"$sim" serve --data "$work/sim" --soap-port 0 --download-port 0 --no-store >"$work/sim.out" 2>&1 &
sim_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's|.*web service on http://[^ ]*:\([0-9]*\)/DEZServiceEx\.asmx.*|\1|p' "$work/sim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "tavrel-sim did not start"; cat "$work/sim.out"; exit 1; }
sed -i "s/^port=8001$/port=$port/" "$work/config.ini"

peak_kib() {  # peak_kib COMMAND...: runs it, prints its peak RSS in KiB; fails with it
  /usr/bin/time -f %M -o "$work/rss.txt" "$@" >/dev/null 2>"$work/err.txt" ||
    { cat "$work/err.txt" >&2; return 1; }
  tail -1 "$work/rss.txt"
}
declare -A pending upload
for n in 1000 10000; do
  rm -rf "$work/device" "$work/upload-journal.jsonl"
  "$sim" make-device "$work/device" --cars $n --persons 0 --articles 0 --check-persons 0 \
    --check-cars 0 --photo-bytes 4096 >/dev/null
  pending[$n]=$(peak_kib "$cli" --config "$work/config.ini" pending --device "$work/device" --kind car)
  upload[$n]=$(peak_kib "$cli" --config "$work/config.ini" upload --device "$work/device" --kind car)
  grep -q "^仍有 0 条" "$work/err.txt" || { cat "$work/err.txt" >&2; exit 1; }
done
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
upload_growth=$(( upload[10000] - upload[1000] ))
listing_growth=$(( pending[10000] - pending[1000] ))
loop_growth=$(( upload_growth - listing_growth ))
printf '   upload: %s MiB at 1 000, %s MiB at 10 000 (%+.1f MiB)\n' \
  "$(mib ${upload[1000]})" "$(mib ${upload[10000]})" "$(mib $upload_growth)"
printf '   pending alone: %s MiB at 1 000, %s MiB at 10 000 (%+.1f MiB)\n' \
  "$(mib ${pending[1000]})" "$(mib ${pending[10000]})" "$(mib $listing_growth)"
printf '   the upload loop beyond the listing: %+.1f MiB\n' "$(mib $loop_growth)"
if [ $upload_growth -gt 4096 ]; then
  echo "   note: more than 4 MiB more at 10 000 records; the listing's share is shown above"
fi
if [ $loop_growth -gt 2048 ]; then
  echo "soak: memory of the upload loop grows with the number of records"
  exit 1
fi
echo "soak: passed"
