#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests.
#   pg_cluster.sh start STATE_DIR   initdb into a new folder, start on a free port,
#                                   write STATE_DIR/cluster.env (host, port, user)
#   pg_cluster.sh stop STATE_DIR    stop it and remove its folder
# initdb refuses to run as root: as root the cluster belongs to the postgres user.
set -euo pipefail
action=${1:?start or stop}
state=${2:?state folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "pg_cluster: PostgreSQL is not installed" >&2; exit 1; }

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_cluster() {
    [ -f "$state/cluster.env" ] || return 0
    # shellcheck disable=SC1091
    . "$state/cluster.env"
    as_owner "$bindir/pg_ctl" -D "$QV_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$QV_PG_DIR" "$state/cluster.env"
}

case "$action" in
start)
    mkdir -p "$state"
    stop_cluster # a cluster left by an interrupted run
    dir=$(mktemp -d /tmp/qv-pg.XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --no-sync \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    for _ in $(seq 1 20); do
        port=$((30000 + RANDOM % 20000))
        (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && continue
        # The socket in the cluster's own folder; TCP on loopback for nginx runs.
        if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c max_connections=400 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null 2>&1; then
            {
                echo "QV_PG_DIR=$dir"
                echo "QV_PG_HOST=$dir"
                echo "QV_PG_PORT=$port"
                echo "QV_PG_USER=postgres"
            } >"$state/cluster.env"
            echo "pg_cluster: PostgreSQL on port $port, socket in $dir"
            exit 0
        fi
    done
    cat "$dir/server.log" >&2 || true
    rm -rf "$dir"
    exit 1
    ;;
stop)
    stop_cluster
    ;;
*)
    echo "pg_cluster: start or stop" >&2
    exit 2
    ;;
esac
