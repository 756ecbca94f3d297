#!/usr/bin/env bash
# Bounded load runs of quorvane-server on 127.0.0.1, beside nginx serving the
# same answer bytes as static files (measured in the same run, interleaved):
#  1. wrk: the signed line update of an up-to-date city and the Beijing city
#     data, requests/s and p99, server and nginx;
#  2. 1,000 idle keep-alive connections held open: 100 signed requests, and the
#     server's memory;
#  3. 200 slowloris sockets (a header byte a second each): 100 signed requests;
#  4. 40 parallel wrong guesses on one account, then a restart: the lock-out;
#  5. 32 parallel sign-ups: the server's peak memory;
#  6. through nginx (TLS-capable deploy/quorvane-deploy) with two instances on
#     PostgreSQL: the wrk runs of 1.
#   bench/server/run.sh [seconds per wrk run (30)] [connections (64)]
# QV_BENCH_REFERENCE_SERVER=path runs 1-3 against another server binary too
# (e.g. an older build), started the same way with QV_BENCH_REFERENCE_THREADS
# worker threads (64).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QV_BUILD_DIR:-$root/build}
seconds=${1:-30}
connections=${2:-64}
threads=2
load="python3 $root/bench/server/load.py"

"$root/scripts/setup" --bench >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target quorvane-server qv_bench_server_requests qv_datagen >/dev/null

work=$(mktemp -d)
chmod 755 "$work" # nginx workers may run as another user
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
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

secret=$(sed -n 's/^application_secret=//p' "$build/etc/quorvane-server.ini")

# start_server NAME BINARY [extra flags…]: prints the port; the pid goes to $work/NAME.pid.
start_server() {
    local name=$1 binary=$2 config=${CONFIG:-$build/etc/quorvane-server.ini}
    shift 2
    "$binary" --config "$config" --data-dir "$build/share/quorvane/server" \
        --address 127.0.0.1 --port 0 \
        --database "$work/$name.sqlite" "$@" >"$work/$name.out" 2>"$work/$name.log" &
    echo $! >"$work/$name.pid"
    for _ in $(seq 1 300); do
        grep -q "listening on" "$work/$name.out" 2>/dev/null && break
        sleep 0.1
    done
    sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/$name.out"
}
stop_server() {
    local pid
    pid=$(cat "$work/$1.pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
memory() { # VmRSS and VmHWM of a pid, in MB
    awk '/^VmRSS|^VmHWM/ {printf "%s %.0f MB  ", $1, $2 / 1024}' "/proc/$1/status"
}

port=$(start_server server "$build/bin/quorvane-server")
[ -n "$port" ] || { echo "server did not start"; cat "$work/server.log"; exit 1; }
server="http://127.0.0.1:$port"
pids+=("$(cat "$work/server.pid")")
ref_port=""
if [ -n "${QV_BENCH_REFERENCE_SERVER:-}" ]; then
    # Its own configuration: the build's, with the reference's worker threads.
    sed "s/^threads=.*/threads=${QV_BENCH_REFERENCE_THREADS:-64}/" \
        "$build/etc/quorvane-server.ini" >"$work/reference.ini"
    ref_port=$(CONFIG="$work/reference.ini" start_server reference "$QV_BENCH_REFERENCE_SERVER")
    pids+=("$(cat "$work/reference.pid")")
fi

"$build/bin/qv_bench_server_requests" "$build/share/quorvane/server/catalogue.json" 1 "$work"
mkdir -p "$work/www"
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
events { worker_connections 4096; }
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
pids+=($!)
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
    out=$(wrk "${args[@]}" "$url" 2>&1)
    local rps p99 errors
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    errors=$(grep -E "Non-2xx|Socket errors" <<<"$out" | tr -s ' ' | paste -sd ';' || true)
    printf '%-52s %12s req/s   p99 %10s   %s\n' "$label" "$rps" "$p99" "$errors"
}

echo "quorvane-server load run: ${seconds}s each, $connections connections, $threads wrk threads, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "answer sizes: line update $(stat -c %s "$work/www/update.json") B, Beijing city data $(stat -c %s "$work/www/citydata.json") B"
echo "== 1. wrk, interleaved"
run "line update, up to date (quorvane-server)" "$server/api/metro/metroUpdate.jsp" "$work/update.lua"
run "line update bytes, static (nginx)" "http://127.0.0.1:$nginx_port/update.json"
[ -n "$ref_port" ] && run "line update (reference server)" "http://127.0.0.1:$ref_port/api/metro/metroUpdate.jsp" "$work/update.lua"
run "Beijing city data (quorvane-server)" "$server/api/metro/metroCityAdd.jsp" "$work/citydata.lua"
run "Beijing city data bytes, static (nginx)" "http://127.0.0.1:$nginx_port/citydata.json"
[ -n "$ref_port" ] && run "Beijing city data (reference server)" "http://127.0.0.1:$ref_port/api/metro/metroCityAdd.jsp" "$work/citydata.lua"

echo "== 2-3. idle connections and slow senders (100 signed requests each)"
echo "server memory before: $(memory "$(cat "$work/server.pid")")"
$load idle "$port" "$secret" 1000 100
echo "server memory with 1000 idle connections held: $(memory "$(cat "$work/server.pid")")"
$load slowloris "$port" "$secret" 200 100
if [ -n "$ref_port" ]; then
    echo "reference server:"
    timeout 300 $load idle "$ref_port" "$secret" 1000 100 || echo "(reference idle run gave up)"
    timeout 300 $load slowloris "$ref_port" "$secret" 200 100 || echo "(reference slowloris run gave up)"
    stop_server reference
fi

echo "== 4. parallel guesses, then a restart"
$load account "$port" "$secret" bench@example.cn secret-1 >/dev/null
$load guesses "$port" "$secret" bench@example.cn 40
stop_server server
port=$(start_server server "$build/bin/quorvane-server")
pids+=("$(cat "$work/server.pid")")
echo -n "after a restart, one more: "
$load guesses "$port" "$secret" bench@example.cn 1

echo "== 5. 32 parallel sign-ups"
stop_server server
port=$(start_server signup "$build/bin/quorvane-server")
pids+=("$(cat "$work/signup.pid")")
echo "server memory before: $(memory "$(cat "$work/signup.pid")")"
$load signup "$port" "$secret" 32
echo "server memory after: $(memory "$(cat "$work/signup.pid")")"
stop_server signup

echo "== 6. through nginx, two instances on PostgreSQL"
deploy_state="$work/deploy"
http_port=$(free_port)
QV_DEPLOY_DIR="$deploy_state" QV_HTTP_PORT=$http_port QV_HTTPS_PORT=$(free_port) \
    QV_INSTANCE_PORT=$(free_port) QV_PG_PORT=$(free_port) \
    "$root/deploy/quorvane-deploy" --no-build >"$work/deploy.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
    grep -q "Ctrl-C stops" "$work/deploy.out" 2>/dev/null && break
    sleep 0.2
done
grep -q "Ctrl-C stops" "$work/deploy.out" || { echo "deploy did not start"; cat "$work/deploy.out"; exit 1; }
front="http://127.0.0.1:$http_port"
for _ in $(seq 1 100); do
    curl -sf -H 'Content-Type: application/x-www-form-urlencoded' --data-binary @"$work/update.body" \
        "$front/api/metro/metroUpdate.jsp" | grep -q '"Status":304' && break
    sleep 0.2
done
run "line update via nginx, 2 instances, PostgreSQL" "$front/api/metro/metroUpdate.jsp" "$work/update.lua"
run "line update bytes, static (nginx)" "http://127.0.0.1:$nginx_port/update.json"
run "Beijing city data via nginx, 2 instances, PostgreSQL" "$front/api/metro/metroCityAdd.jsp" "$work/citydata.lua"
run "Beijing city data bytes, static (nginx)" "http://127.0.0.1:$nginx_port/citydata.json"
