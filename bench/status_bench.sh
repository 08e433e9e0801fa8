#!/usr/bin/env bash
# `tavrel-cli status` of a device with 50 000 waiting records (10 000 of each kind) and the eight
# lists, against what a user would run instead with the sqlite3 command-line tool: one
# `sqlite3 DB "SELECT COUNT(*) …"` per kind with the listing's own condition, and `stat` for the
# lists' dates and sizes; also the strongest such baseline, one sqlite3 run per database counting
# all its kinds. Each side runs REPEATS times, the order turning each round; medians compared.
# The figures of each side are checked against the other's once: the same counts, the same sizes.
# Goal: status under 0.5 s.
#   bench/status_bench.sh [BUILD_DIR [REPEATS]]      (default build/, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-5}
sim=$(realpath "$build/tools/sim/tavrel-sim")
cli=$(realpath "$build/src/cli/tavrel-cli")
command -v sqlite3 >/dev/null || { echo "status_bench: needs sqlite3 (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

records=10000
device=$work/device
"$sim" make-device "$device" --cars $records --persons $records --articles $records \
  --check-persons $records --check-cars $records --photo-bytes 0 >/dev/null
dez="$device/Program Files/PORVAN-CAB/database/dez/dez.db3"
lists_dir="$device/Program Files/PORVAN-CAB/database/blacklist"
check="$lists_dir/Check.db3"
lists=(Escapee Suspect BDQCar SuspectCar Investigate Drug Petition Important)
for name in "${lists[@]}"; do
  "$sim" make-list "$lists_dir/$name.db3" --bytes 1048576
done
touch -d yesterday "$lists_dir/Drug.db3"
"$cli" --config "$work/config.ini" status --help >/dev/null  # writes the defaults

# The listings' conditions (src/core/devicedb/record_kind.cpp), counted as a user would.
count_queries=(
  "$dez|SELECT COUNT(*) FROM T_DEZ_CJCAR WHERE F_ISUPLOAD='0'"
  "$dez|SELECT COUNT(*) FROM T_DEZ_CJPERSON WHERE F_ISUPLOAD='0'"
  "$dez|SELECT COUNT(*) FROM T_DEZ_CJARTICLE WHERE F_ISUPLOAD='0'"
  "$check|SELECT COUNT(*) FROM T_CheckPerson"
  "$check|SELECT COUNT(*) FROM T_CheckCar"
)
list_files=()
for name in "${lists[@]}"; do list_files+=("$lists_dir/$name.db3"); done

per_kind() {
  for entry in "${count_queries[@]}"; do
    sqlite3 -readonly "${entry%%|*}" "${entry#*|}"
  done
  stat -c '%n %s %y' "${list_files[@]}"
}
per_database() {
  sqlite3 -readonly "$dez" "SELECT COUNT(*) FROM T_DEZ_CJCAR WHERE F_ISUPLOAD='0';
    SELECT COUNT(*) FROM T_DEZ_CJPERSON WHERE F_ISUPLOAD='0';
    SELECT COUNT(*) FROM T_DEZ_CJARTICLE WHERE F_ISUPLOAD='0'"
  sqlite3 -readonly "$check" "SELECT COUNT(*) FROM T_CheckPerson; SELECT COUNT(*) FROM T_CheckCar"
  stat -c '%n %s %y' "${list_files[@]}"
}
status_text() { "$cli" --config "$work/config.ini" status --device "$device"; }
status_json() { "$cli" --config "$work/config.ini" status --device "$device" --json; }

# Both sides say the same before either is timed.
json=$(status_json)
counts=$(jq -r '.kinds | .car, .person, .article, ."check-person", ."check-car" | .waiting' <<<"$json")
[ "$counts" = "$(per_kind | head -5)" ] || { echo "counts differ: $counts" >&2; exit 1; }
[ "$(per_database | head -5)" = "$counts" ] || { echo "per-database counts differ" >&2; exit 1; }
[ "$(jq '[.kinds[].waiting] | add' <<<"$json")" = $((5 * records)) ] || { echo "not 5 x $records waiting" >&2; exit 1; }
for name in "${lists[@]}"; do
  [ "$(jq ".lists.$name.size" <<<"$json")" = "$(stat -c %s "$lists_dir/$name.db3")" ] ||
    { echo "size of $name differs" >&2; exit 1; }
done
[ "$(jq '[.lists[] | select(.today)] | length' <<<"$json")" = 7 ] || { echo "not 7 lists today's" >&2; exit 1; }

now() { date +%s.%N; }
seconds() {  # seconds FUNCTION: one run, its output dropped
  local start end
  start=$(now)
  "$1" >/dev/null
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

sides=(status_text status_json per_kind per_database)
for side in "${sides[@]}"; do : > "$work/$side.txt"; "$side" >/dev/null; done  # warm the cache
for ((i = 0; i < repeats; i++)); do
  for ((j = 0; j < ${#sides[@]}; j++)); do
    side=${sides[$(((i + j) % ${#sides[@]}))]}
    seconds "$side" >> "$work/$side.txt"
  done
done
t=$(median < "$work/status_text.txt")
tj=$(median < "$work/status_json.txt")
k=$(median < "$work/per_kind.txt")
d=$(median < "$work/per_database.txt")
printf 'status, %d waiting records and eight lists (median of %d): tavrel-cli status %.3f s (--json %.3f s); sqlite3 per kind + stat %.3f s, ratio %.2f; sqlite3 per database + stat %.3f s, ratio %.2f (goal: status under 0.5 s)\n' \
  $((5 * records)) "$repeats" "$t" "$tj" "$k" "$(echo "$t / $k" | bc -l)" "$d" "$(echo "$t / $d" | bc -l)"
