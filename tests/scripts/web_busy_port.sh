#!/usr/bin/env bash
# scripts/web on a port that another program holds: one line naming the port, status 1, nothing announced,
# and at once, before minutes of set-up and building.
# Usage: web_busy_port.sh SCRIPTS_WEB
set -euo pipefail
web=$1

work=$(mktemp -d)
holder_pid=
cleanup() {
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>>"$work/quiet.log" || true
    rm -rf "$work"
}
trap cleanup EXIT

# Another program listens on a port the system picks.
python3 -c '
import socket, sys, time
holder = socket.socket()
holder.bind(("127.0.0.1", 0))
holder.listen()
print(holder.getsockname()[1], flush=True)
time.sleep(120)
' >"$work/port" &
holder_pid=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "no port held"; exit 1; }

status=0
timeout 30 "$web" "$port" >"$work/out" 2>"$work/err" || status=$?
echo "scripts/web $port: status $status, stderr: $(cat "$work/err")"
[ "$status" -eq 1 ] || { echo "FAILED: status $status, not 1"; exit 1; }
[ ! -s "$work/out" ] || { echo "FAILED: stdout: $(cat "$work/out")"; exit 1; }
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "FAILED: not one line on stderr"; exit 1; }
grep -q "^web: cannot serve on 127.0.0.1:$port: " "$work/err" || { echo "FAILED: the line does not name the port"; exit 1; }
