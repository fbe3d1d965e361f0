#!/usr/bin/env bash
# velmora-server against nginx on the same folder, side by side in one run, with wrk on
# the loopback:
#   1. throughput of one news article (wrk, 4 threads, 64 connections, DURATION seconds);
#   2. latency of the same file at about 500 requests a second (p50/p99);
#   3. POST /api/enquiry from 32 connections as fast as they are answered (enquiries that
#      arrive together share a commit and its sync); this also grows the outbox's log to
#      its working size, as on any server that has run before;
#   4. latency of POST /api/enquiry at about 100 a second into the synced SQLite outbox,
#      beside the disk's own sync latency in the same folder at the same time (each
#      accepted enquiry waits for one sync, so that is its floor).
# Servers and wrk run on separate CPU sets (SERVER_CPUS, WRK_CPUS) so they do not fight.
# Usage: bash bench/server_vs_nginx.sh [BUILD_DIR]   (DURATION=10 by default)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"   # absolute, whether given relative to here or not
cd "$repo"
duration="${DURATION:-10}"
server_cpus="${SERVER_CPUS:-0-3}"
wrk_cpus="${WRK_CPUS:-4-7}"
work="$(mktemp -d "$build/bench-server-XXXXXX")"   # on disk, so syncs are real
chmod 755 "$work"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() { for _ in $(seq 200); do curl -sf -o /dev/null "$1" && return 0; sleep 0.05; done; echo "no answer from $1" >&2; exit 1; }

cp -r content/news "$work/content"
chmod -R a+rX "$work/content"
file=/1.txt

velmora_port="$(free_port)"
taskset -c "$server_cpus" "$build/src/server/velmora-server" --data . --content "$work/content" \
    --listen "127.0.0.1:$velmora_port" --set server.access_log= \
    --set "database.url=sqlite:$work/outbox.sqlite" --set enquiry.rate_limit=1000000 \
    --set mail.server=localhost --set "mail.port=$(free_port)" --set outbox.retry_first_seconds=3600 \
    2>"$work/velmora.log" &
pids+=($!)

nginx_port="$(free_port)"
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server { listen 127.0.0.1:$nginx_port; root $work/content; }
}
CONF
taskset -c "$server_cpus" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)

wait_for "http://127.0.0.1:$velmora_port$file"
wait_for "http://127.0.0.1:$nginx_port$file"

cat >"$work/paced.lua" <<'LUA'
-- Each connection waits this long before its next request: 10 connections, about 500/s.
function delay() return 20 end
LUA
cat >"$work/enquiry.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"name":"Bench","email":"bench@example.org","message":"A benchmark enquiry"}'
-- 4 connections, about 100 enquiries a second.
function delay() return 40 end
LUA

run_wrk() { taskset -c "$wrk_cpus" wrk --latency "$@"; }
rps() { awk '/Requests\/sec/ {print $2}'; }
pct() { awk -v p="$1" '$1 == p {print $2}'; }
all_accepted() { if grep -q "Non-2xx" <<<"$1"; then echo "some enquiries were not accepted:"; grep "Non-2xx" <<<"$1"; fi; }

echo "== throughput: GET $file, 4 threads, 64 connections, ${duration}s"
v_out="$(run_wrk -t4 -c64 -d"${duration}s" "http://127.0.0.1:$velmora_port$file")"
n_out="$(run_wrk -t4 -c64 -d"${duration}s" "http://127.0.0.1:$nginx_port$file")"
v_rps="$(rps <<<"$v_out")"; n_rps="$(rps <<<"$n_out")"
printf '%-15s %12s req/s   p99 %s\n' velmora-server "$v_rps" "$(pct 99% <<<"$v_out")" nginx "$n_rps" "$(pct 99% <<<"$n_out")"
awk -v v="$v_rps" -v n="$n_rps" 'BEGIN {printf "ratio velmora/nginx: %.2f\n", v / n}'

echo "== latency at ~500 req/s: GET $file, 10 connections, ${duration}s"
for target in "velmora-server $velmora_port" "nginx $nginx_port"; do
    set -- $target
    out="$(run_wrk -t2 -c10 -d"${duration}s" -s "$work/paced.lua" "http://127.0.0.1:$2$file")"
    printf '%-15s %8s req/s   p50 %-9s p99 %s\n' "$1" "$(rps <<<"$out")" "$(pct 50% <<<"$out")" "$(pct 99% <<<"$out")"
done

echo "== enquiry burst: 32 connections as fast as answered, ${duration}s"
sed '/^function delay/d; /^-- 4 connections/d' "$work/enquiry.lua" >"$work/burst.lua"
out="$(run_wrk -t2 -c32 -d"${duration}s" -s "$work/burst.lua" "http://127.0.0.1:$velmora_port/api/enquiry")"
printf '%-15s %8s req/s   p50 %-9s p99 %s\n' velmora-server "$(rps <<<"$out")" "$(pct 50% <<<"$out")" "$(pct 99% <<<"$out")"
all_accepted "$out"

echo "== enquiry accept at ~100/s into the synced outbox, 4 connections, ${duration}s"
/usr/bin/python3 - "$work/sync-probe" "$duration" >"$work/disk.txt" <<'PY' &
# A 4 KB write and fdatasync every 10 ms, as an outbox commit does, for the same time.
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
os.write(fd, b"x" * 4096 * 64)
os.fsync(fd)
times, end = [], time.monotonic() + float(sys.argv[2])
while time.monotonic() < end:
    start = time.monotonic()
    os.pwrite(fd, b"y" * 4096, 4096 * (len(times) % 64))
    os.fdatasync(fd)
    times.append((time.monotonic() - start) * 1000)
    time.sleep(0.01)
times.sort()
print("%-15s %8d syncs   p50 %.2fms    p99 %.2fms" % ("disk fdatasync", len(times), times[len(times) // 2], times[int(len(times) * 0.99)]))
PY
probe=$!
out="$(run_wrk -t1 -c4 -d"${duration}s" -s "$work/enquiry.lua" "http://127.0.0.1:$velmora_port/api/enquiry")"
wait "$probe"
printf '%-15s %8s req/s   p50 %-9s p99 %s\n' velmora-server "$(rps <<<"$out")" "$(pct 50% <<<"$out")" "$(pct 99% <<<"$out")"
all_accepted "$out"
cat "$work/disk.txt"

