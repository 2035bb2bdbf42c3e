#!/usr/bin/env bash
# The cost of one battle on its server: runs orvane-server with N headless bot pilots for S
# seconds and prints the server's CPU time (user + system), its share of one core, its
# resident memory (now and at peak) and its traffic. A pilot whose ship is lost flies again at
# once, so the battle stays full. The bots run on the same machine; only the server is
# measured.
#   bench/battle/server-cost.sh [BUILD_DIR] [PILOTS] [SECONDS]   (default build/release 16 60)
set -euo pipefail
build=${1:-build/release} pilots=${2:-16} seconds=${3:-60}
server=$build/src/app/server/orvane-server game=$build/src/app/orvane/orvane
work=$(mktemp -d)
pids=()
stop() {
  touch "$work/stop"
  local p
  for p in "${pids[@]}"; do pkill -P "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" --port "$port" --bind 127.0.0.1 --max-players 64 --stats-every 0 2>"$work/server.log" &
spid=$!
pids+=("$spid")
sleep 1
for i in $(seq "$pilots"); do
  (while [[ ! -e "$work/stop" ]]; do
     SDL_AUDIODRIVER=dummy "$game" --headless --battle --bot --name "Bot$i" --ship "$((i % 3)):1" \
       --session dedicated "127.0.0.1:$port" --seconds "$((seconds + 15))" \
       --data-dir "$work/bot$i" >/dev/null 2>&1 || true
   done) &
  pids+=("$!")
done
sleep 5  # everyone joined
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$spid/stat"; }
start=$(cpu)
sleep "$seconds"
used=$(( $(cpu) - start ))
rss=$(awk '/VmRSS/ {print $2}' "/proc/$spid/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$spid/status")
kill -USR1 "$spid"; sleep 0.5
status=$(grep -a "Status:" "$work/server.log" | tail -1 | sed 's/.*Status: //')
# Traffic over the whole run, from the status line's byte counters.
rx=$(echo "$status" | sed -n 's/.*bytesReceived=\([0-9]*\).*/\1/p')
tx=$(echo "$status" | sed -n 's/.*bytesSent=\([0-9]*\).*/\1/p')
awk -v u="$used" -v t="$ticks" -v s="$seconds" -v n="$pilots" -v r="$rss" -v h="$hwm" 'BEGIN {
  printf "%d pilots, %d s: server CPU %.2f s (%.1f %% of one core), RSS %.1f MiB (peak %.1f MiB)\n",
         n, s, u / t, 100 * u / t / s, r / 1024, h / 1024 }'
awk -v rx="$rx" -v tx="$tx" -v s="$((seconds + 6))" -v n="$pilots" 'BEGIN {
  printf "traffic: %.1f kbit/s in, %.1f kbit/s out per pilot (over the whole run)\n",
         rx * 8 / 1000 / s / n, tx * 8 / 1000 / s / n }'
echo "server status: $status"
