# Sourced by the upload benchmarks. start_nginx_sink PORT DIR starts nginx answering "0" to every
# upload POST on 127.0.0.1:PORT (its files in DIR) and sets sink_pid; false when nginx is not
# installed (apt-get install nginx-light). The sink reads each body and parses nothing, so that
# neither client is held back by it.
start_nginx_sink() {
  command -v nginx >/dev/null || return 1
  local port=$1 dir=$2
  local answer='<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><uploadCarResponse xmlns="ZELK.PDA.DEZ.WebService"><uploadCarResult>0</uploadCarResult></uploadCarResponse></soap:Body></soap:Envelope>'
  mkdir -p "$dir"
  cat > "$dir/nginx.conf" <<CONF
daemon off;
worker_processes 1;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  server {
    listen 127.0.0.1:$port rcvbuf=4m;
    client_max_body_size 0;
    client_body_buffer_size 4m;
    location / { default_type "text/xml; charset=utf-8"; return 200 '$answer'; }
  }
}
CONF
  nginx -c "$dir/nginx.conf" -p "$dir" &
  sink_pid=$!
  wait_for_port "$port"
}

wait_for_port() {
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.1; done
  return 1
}
