#!/usr/bin/env bash
# A real Patroni cluster on loopback for the cluster page's checks: one etcd,
# three Patroni members of one scope (REST on 127.0.0.1:8009 to 8011,
# PostgreSQL on 5441 to 5443), then the given command with
# VELK_PATRONI_CLUSTER set to the cluster's directory. That directory holds
# `ctl`, which the checks call to pause the cluster and stop one member's
# PostgreSQL. Everything runs as the postgres user, as PostgreSQL refuses
# root; whatever happens, the trap stops the cluster and removes the directory.
# The servers start from that directory, not from the caller's: Patroni's
# worker changes back to the directory it was started in, and a checkout under
# a home folder the postgres user cannot enter would kill it.
# Usage: patroni_cluster.sh COMMAND [ARGS...]
set -u

pg_bin=/usr/lib/postgresql/15/bin
rest_ports=(8009 8010 8011)
pg_ports=(5441 5442 5443)
start_limit=120

fail() { echo "patroni cluster: FAIL: $*" >&2; exit 1; }

for tool in patroni patronictl etcd python3 curl "$pg_bin/initdb"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

# Runs as the postgres user when we are root, else as ourselves. setpriv
# execs in place, so the PID of a background run is the program's own.
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || fail "no postgres user"
  as_pg=(setpriv --reuid=postgres --regid=postgres --init-groups)
fi

# A port is free when it can be bound the way the servers bind it.
taken=$(python3 - "${rest_ports[@]}" "${pg_ports[@]}" <<'EOF'
import socket, sys
for port in sys.argv[1:]:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", int(port)))
    except OSError:
        print(port, end=" ")
    s.close()
EOF
)
[ -z "$taken" ] || fail "port(s) ${taken% } on 127.0.0.1 taken by another program; free them and run again"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

caller_dir=$PWD
dir=$(mktemp -d "${TMPDIR:-/tmp}/velk-patroni.XXXXXX") || fail "no temporary directory"
chmod 755 "$dir"
[ ${#as_pg[@]} -gt 0 ] && chown postgres: "$dir"

patroni_pids=()
etcd_pid=""
# SIGTERM to each Patroni (which stops its PostgreSQL), then etcd; SIGKILL
# to whatever still runs 30 s after the first signal.
stop_all() {
  local deadline=$((SECONDS + 30)) p
  for p in "${patroni_pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${patroni_pids[@]}"; do
    while kill -0 "$p" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  done
  if [ -n "$etcd_pid" ]; then
    kill -TERM "$etcd_pid" 2>/dev/null
    while kill -0 "$etcd_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  fi
  for p in "${patroni_pids[@]}" $etcd_pid; do kill -KILL "$p" 2>/dev/null; done
  # A postmaster left behind by a killed Patroni.
  for m in 1 2 3; do
    [ -f "$dir/m$m/data/postmaster.pid" ] && kill -KILL "$(head -1 "$dir/m$m/data/postmaster.pid")" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap stop_all EXIT
trap 'exit 1' INT TERM HUP

# The line of a member's log that most likely says why it failed: the last
# error-like line, else the last line.
cause_of() {
  local f="$dir/$1.log" line
  [ -s "$f" ] || { echo "$1 wrote no log"; return; }
  line=$(grep -aiE 'error|fatal|critical|denied|exception|refused|No such file' "$f" | tail -n 1)
  [ -n "$line" ] || line=$(tail -n 1 "$f")
  echo "$1 says: $line"
}

show_logs() {
  local f
  for f in "$dir"/etcd.log "$dir"/m*.log; do
    [ -f "$f" ] || continue
    echo "--- $(basename "$f")" >&2
    tail -n 60 "$f" >&2
  done
}

etcd_port=$(free_port) peer_port=$(free_port)
cd "$dir" || fail "cannot enter $dir"
"${as_pg[@]}" etcd --name velk-e2e --data-dir "$dir/etcd" \
  --listen-client-urls "http://127.0.0.1:$etcd_port" --advertise-client-urls "http://127.0.0.1:$etcd_port" \
  --listen-peer-urls "http://127.0.0.1:$peer_port" --initial-advertise-peer-urls "http://127.0.0.1:$peer_port" \
  --initial-cluster "velk-e2e=http://127.0.0.1:$peer_port" >"$dir/etcd.log" 2>&1 &
etcd_pid=$!
for _ in $(seq 100); do
  curl -sf -m 1 "http://127.0.0.1:$etcd_port/health" >/dev/null 2>&1 && break
  kill -0 "$etcd_pid" 2>/dev/null || { show_logs; fail "etcd exited"; }
  sleep 0.1
done
curl -sf -m 1 "http://127.0.0.1:$etcd_port/health" >/dev/null 2>&1 || { show_logs; fail "etcd did not start"; }

for i in 0 1 2; do
  m=$((i + 1))
  mkdir -p "$dir/m$m"
  cat >"$dir/m$m.yml" <<EOF
scope: velk-e2e
name: m$m
log:
  level: WARNING
restapi:
  listen: 127.0.0.1:${rest_ports[$i]}
  connect_address: 127.0.0.1:${rest_ports[$i]}
etcd3:
  hosts: 127.0.0.1:$etcd_port
bootstrap:
  dcs:
    ttl: 30
    loop_wait: 2
    retry_timeout: 10
    maximum_lag_on_failover: 1048576
    postgresql:
      use_pg_rewind: true
      parameters:
        max_connections: 100
        max_wal_senders: 10
        hot_standby: "on"
        wal_level: replica
  initdb:
    - encoding: UTF8
    - auth: trust
    - no-sync
postgresql:
  listen: 127.0.0.1:${pg_ports[$i]}
  connect_address: 127.0.0.1:${pg_ports[$i]}
  data_dir: $dir/m$m/data
  bin_dir: $pg_bin
  pgpass: $dir/m$m/pgpass
  basebackup:
    - checkpoint: fast
    - no-sync
  pg_hba:
    - local all all trust
    - host all all 127.0.0.1/32 trust
    - host replication replicator 127.0.0.1/32 trust
  authentication:
    superuser: {username: postgres, password: velk-e2e}
    replication: {username: replicator, password: velk-e2e}
  parameters:
    unix_socket_directories: $dir/m$m
    shared_buffers: 16MB
    fsync: "off"
EOF
done
[ ${#as_pg[@]} -gt 0 ] && chown -R postgres: "$dir"

# The first member bootstraps alone, so that the other two join as replicas
# instead of racing for the initialisation.
start_member() {
  HOME="$dir" "${as_pg[@]}" patroni "$dir/m$1.yml" >"$dir/m$1.log" 2>&1 &
  patroni_pids+=($!)
  echo "$!" >"$dir/m$1.pid"
}

# "leader" and two "running" replicas with a known lag in GET /cluster.
cluster_ready() {
  curl -sf -m 2 "http://127.0.0.1:${rest_ports[0]}/cluster" 2>/dev/null | python3 -c '
import json, sys
m = json.load(sys.stdin).get("members", [])
leaders = [x for x in m if x.get("role") == "leader" and x.get("state") == "running"]
replicas = [x for x in m if x.get("role") in ("replica", "sync_standby") and x.get("state") in ("running", "streaming")
            and isinstance(x.get("lag"), int)]
sys.exit(0 if len(leaders) == 1 and len(replicas) == 2 else 1)' 2>/dev/null
}
leader_ready() {
  curl -s -m 2 -o /dev/null -w '%{http_code}' "http://127.0.0.1:${rest_ports[0]}/leader" 2>/dev/null | grep -q 200
}

deadline=$((SECONDS + start_limit))
start_member 1
until leader_ready; do
  kill -0 "${patroni_pids[0]}" 2>/dev/null || { show_logs; fail "member m1 exited: $(cause_of m1)"; }
  [ $SECONDS -lt $deadline ] || { show_logs; fail "no leader within $start_limit s: $(cause_of m1)"; }
  sleep 0.3
done
start_member 2
start_member 3
# Ready twice in a row: a replica that has just been made restarts once more.
ready=0
while [ $ready -lt 2 ]; do
  for m in 1 2 3; do
    kill -0 "${patroni_pids[$((m - 1))]}" 2>/dev/null || { show_logs; fail "member m$m exited: $(cause_of m$m)"; }
  done
  [ $SECONDS -lt $deadline ] || {
    show_logs
    fail "no leader and two running replicas within $start_limit s: $(cause_of m1); $(cause_of m2); $(cause_of m3)"
  }
  if cluster_ready; then ready=$((ready + 1)); else ready=0; fi
  sleep 0.5
done

# What the checks may do to the cluster: pause it, stop a member's PostgreSQL.
cat >"$dir/ctl" <<EOF
#!/usr/bin/env bash
set -eu
cd "$dir"
case "\$1" in
  pause) HOME="$dir" ${as_pg[*]} patronictl -c "$dir/m1.yml" pause --wait velk-e2e ;;
  stop-pg)
    # Stopped already: nothing to do.
    ${as_pg[*]} "$pg_bin/pg_ctl" -D "$dir/\$2/data" status >/dev/null 2>&1 || exit 0
    ${as_pg[*]} "$pg_bin/pg_ctl" -D "$dir/\$2/data" -m fast -w -t 30 stop ;;
  *) echo "ctl: unknown command \$1" >&2; exit 2 ;;
esac
EOF
chmod 755 "$dir/ctl"

echo "patroni cluster: up in $SECONDS s (etcd on $etcd_port)"
cd "$caller_dir" || fail "cannot go back to $caller_dir"
VELK_PATRONI_CLUSTER="$dir" "$@"
status=$?
[ $status -eq 0 ] || show_logs
exit $status
