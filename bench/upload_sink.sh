# Sourced by the upload benchmarks.
# start_body_sink BUILD_DIR PORT DIR: starts bench/body_sink on 127.0.0.1:PORT (its files in DIR)
# and sets sink_pid. Like a real service it reads the whole body of each upload before it
# answers, with the simulator's own answer to an accepted car, captured here. Both clients pay
# for the sink alike; it is a few lines of C++ that read into one large buffer.
# sink_count PORT prints "CONNECTIONS SHORT": the POST connections so far, and the bodies of
# them that ended short.
start_body_sink() {
  local build=$1 port=$2 dir=$3
  mkdir -p "$dir"
  "$build/tools/sim/tavrel-sim" serve --data "$dir/sim" --soap-port "$port" \
    --download-port $((port + 1)) --accept-all >/dev/null &
  local capture=$!
  wait_for_port "$port"
  curl -s -o "$dir/answer.xml" -H 'Content-Type: text/xml; charset=utf-8' \
    -H 'SOAPAction: "ZELK.PDA.DEZ.WebService/uploadCar"' --data-binary '<x/>' \
    "http://127.0.0.1:$port/DEZServiceEx.asmx"
  kill $capture
  wait $capture 2>/dev/null || true
  grep -q '<uploadCarResult>0</uploadCarResult>' "$dir/answer.xml" || return 1
  "$build/bench/body_sink" "$port" "$dir/answer.xml" &
  sink_pid=$!
  wait_for_port "$port"
}

sink_count() { curl -s "http://127.0.0.1:$1/count"; }

wait_for_port() {
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.1; done
  return 1
}
