# Sourced by the download benchmarks, after they set sim, cli, work and port.
# prepare_download_device: a device without records in $work/device (device_dir is its list
# folder), settings in $work/config.ini that fetch from 127.0.0.1:$port, and the simulator's empty
# list folder $work/sim/blacklists. start_download_sim: tavrel-sim serving them; sets sim_pid.
# publish_list NAME MIB: a stand-in database of MIB MiB as the list NAME.
lists=(Escapee Suspect BDQCar SuspectCar Investigate Drug Petition Important)
device_dir="$work/device/Program Files/PORVAN-CAB/database/blacklist"

prepare_download_device() {
  "$sim" make-device "$work/device" --cars 0 --persons 0 --articles 0 --check-persons 0 \
    --check-cars 0 >/dev/null
  "$cli" --config "$work/config.ini" download --help >/dev/null  # writes the defaults
  sed -i "s/^port=8007$/port=$port/" "$work/config.ini"
  mkdir -p "$work/sim/blacklists"
}

start_download_sim() {
  "$sim" serve --data "$work/sim" --soap-port $((port + 1)) --download-port "$port" >/dev/null &
  sim_pid=$!
  sleep 0.5
}

# A stand-in database of about MIB MiB (a list that is not a whole database never goes on the
# device).
publish_list() {
  "$sim" make-list "$work/sim/blacklists/$1.txt" --bytes $(($2 * 1048576)) --seed "${#1}$2"
}
