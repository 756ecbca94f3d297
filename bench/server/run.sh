#!/usr/bin/env bash
# Bounded load run of quorvane-server on 127.0.0.1: requests per second and
# the 99th-percentile latency of an up-to-date line update and of the Beijing
# city data, beside nginx serving the same answer bytes as static files.
#   bench/server/run.sh [seconds per run (10)] [connections (16)]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
seconds=${1:-10}
connections=${2:-16}
threads=2

"$root/scripts/setup" --bench >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target quorvane-server qv_bench_server_requests >/dev/null

work=$(mktemp -d)
server_pid=""
nginx_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 20000))
        if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    return 1
}

# The server, on its own database, with the built data and configuration.
"$build/bin/quorvane-server" --config "$build/etc/quorvane-server.ini" --address 127.0.0.1 --port 0 \
    --database "$work/server.sqlite" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 100); do
    grep -q "listening on" "$work/server.out" 2>/dev/null && break
    sleep 0.1
done
server_port=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/server.out")
[ -n "$server_port" ] || { echo "server did not start"; cat "$work/server.log"; exit 1; }
server="http://127.0.0.1:$server_port"

"$build/bin/qv_bench_server_requests" "$build/share/quorvane/server/catalogue.json" 1 "$work"
mkdir -p "$work/www"
chmod 755 "$work" # nginx workers may run as another user
curl -sf -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/update.body" \
    "$server/api/metro/metroUpdate.jsp" >"$work/www/update.json"
curl -sf -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/citydata.body" \
    "$server/api/metro/metroCityAdd.jsp" >"$work/www/citydata.json"
grep -q '"Status":304' "$work/www/update.json" || { echo "update is not up to date"; exit 1; }
grep -q '"Status":200' "$work/www/citydata.json" || { echo "no city data"; exit 1; }

# nginx serving the same bytes as static files.
nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    keepalive_requests 100000;
    types { application/json json; }
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>/dev/null &
nginx_pid=$!
for _ in $(seq 1 50); do
    curl -sf "http://127.0.0.1:$nginx_port/update.json" >/dev/null 2>&1 && break
    sleep 0.1
done

post_script() {
    local body=$1 out=$2
    {
        echo 'wrk.method = "POST"'
        echo 'wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"'
        printf 'wrk.body = "%s"\n' "$(cat "$body")"
    } >"$out"
}
post_script "$work/update.body" "$work/update.lua"
post_script "$work/citydata.body" "$work/citydata.lua"

run() {
    local label=$1 url=$2 script=${3:-}
    local args=(-t"$threads" -c"$connections" -d"${seconds}s" --latency)
    [ -n "$script" ] && args+=(-s "$script")
    local out
    out=$(wrk "${args[@]}" "$url")
    local rps p99 errors
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(grep -E "Non-2xx|Socket errors" <<<"$out" | tr -s ' ' | paste -sd ';' || true)
    printf '%-44s %12s req/s   p99 %10s   %s\n' "$label" "$rps" "$p99" "$errors"
}

echo "quorvane-server load run: ${seconds}s each, $connections connections, $threads wrk threads, $(nproc) cores"
echo "answer sizes: line update $(stat -c %s "$work/www/update.json") B, Beijing city data $(stat -c %s "$work/www/citydata.json") B"
run "line update, up to date (quorvane-server)" "$server/api/metro/metroUpdate.jsp" "$work/update.lua"
run "line update bytes, static (nginx)" "http://127.0.0.1:$nginx_port/update.json"
run "Beijing city data (quorvane-server)" "$server/api/metro/metroCityAdd.jsp" "$work/citydata.lua"
run "Beijing city data bytes, static (nginx)" "http://127.0.0.1:$nginx_port/citydata.json"
