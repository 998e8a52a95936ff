#!/usr/bin/env bash
# A dead node on a farm: renders the bundled example as a Slurm array job
# on a cluster of three simulated nodes, each slurmd in namespaces of its
# own (its own host name and process numbers, its own spool, port and log),
# kills one node with everything on it while it renders a frame, and checks
# that the requeued tasks render every frame within the lease time: each
# image exactly once, each the same bytes as a render at -j 1. The daemons
# and namespaces are stopped by their process ids however the stage ends.
# Without Slurm, povray or unprivileged namespaces it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v slurmctld >/dev/null || need+=(slurm-wlm)
command -v munged >/dev/null || need+=(munge)
command -v povray >/dev/null || need+=(povray)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  timeout 300 apt-get update -qq || true
  timeout 900 apt-get install -y -qq --no-install-recommends "${need[@]}" || true
fi
for program in slurmctld slurmd munged sbatch povray unshare python3; do
  if ! command -v "$program" >/dev/null; then
    echo "NOTICE: $program is missing; the three-node stage is not run."
    exit 0
  fi
done
if ! unshare --uts --pid --fork --mount-proc true 2>/dev/null; then
  echo "NOTICE: no namespaces for simulated nodes here; the three-node stage is not run."
  exit 0
fi

if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default
bin_dir="$PWD/build"
kvx="$bin_dir/driver/kvx"
kvx_run="$bin_dir/kvx-run/kvx-run"
[ -x "$kvx" ] || kvx=$(find "$bin_dir" -name kvx -type f -perm -u+x | head -n 1)

# The cluster's files lie in a short private folder of their own, since a
# socket's path may hold at most 108 bytes and the build tree may lie deeper.
cluster=$(mktemp -d "${TMPDIR:-/tmp}/kvx-slurm-nodes.XXXXXX")
chmod 755 "$cluster"
mkdir -p "$cluster"/{munge,socket,state,log,bin,farm,alone}
chmod 700 "$cluster/munge"

daemons=()
stop_daemons() {
  local i
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    kill "${daemons[i]}" 2>/dev/null || true
  done
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    for _ in $(seq 50); do
      kill -0 "${daemons[i]}" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "${daemons[i]}" 2>/dev/null || true
    wait "${daemons[i]}" 2>/dev/null || true
  done
  daemons=()
}
trap 'stop_daemons; rm -rf "$cluster"' EXIT
show_logs() {
  for log in "$cluster"/log/*; do
    echo "== $log"
    tail -n 30 "$log" || true
  done
}
free_port() {
  local port
  for port in $(seq "$1" $(($1 + 200))); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  echo "$1"
}
ctld_port=$(free_port 17817)
ports=()
next=$((ctld_port + 1))
for node in n1 n2 n3; do
  port=$(free_port "$next")
  ports+=("$port")
  next=$((port + 1))
done

# The lease of a claim, kvx-run's default: a dead node's frame is taken
# over once it has not been renewed for that long.
lease=120
host=$(hostname -s)
socket="$cluster/socket/munge.socket"
cat > "$cluster/slurm.conf" <<CONF
ClusterName=kvxnodes
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool/%n
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/%n.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/%n.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
SlurmdTimeout=10
MessageTimeout=5
JobRequeue=1
InactiveLimit=0
MinJobAge=30
NodeName=n1 NodeAddr=127.0.0.1 Port=${ports[0]} CPUs=2 State=UNKNOWN
NodeName=n2 NodeAddr=127.0.0.1 Port=${ports[1]} CPUs=2 State=UNKNOWN
NodeName=n3 NodeAddr=127.0.0.1 Port=${ports[2]} CPUs=2 State=UNKNOWN
PartitionName=kvx Nodes=n1,n2,n3 Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$cluster/slurm.conf"

dd if=/dev/urandom of="$cluster/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$cluster/munge/munge.key"
munged --foreground --force --key-file="$cluster/munge/munge.key" --socket="$socket" \
  --pid-file="$cluster/munge/munged.pid" --seed-file="$cluster/munge/munged.seed" \
  --log-file="$cluster/log/munged.log" >"$cluster/log/munged.out" 2>&1 &
daemons+=($!)
for _ in $(seq 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
slurmctld -D -f "$SLURM_CONF" >"$cluster/log/slurmctld.out" 2>&1 &
daemons+=($!)

# Each node: a slurmd in namespaces of its own, whose host name is the
# node's; killing the namespace's first process kills all on the node.
declare -A node_pid
for node in n1 n2 n3; do
  mkdir -p "$cluster/spool/$node"
  unshare --uts --pid --fork --mount-proc --kill-child=SIGKILL \
    sh -c "hostname $node && exec slurmd -D -f '$SLURM_CONF' -N $node" \
    >"$cluster/log/$node.out" 2>&1 &
  node_pid[$node]=$!
  daemons+=($!)
done
for _ in $(seq 120); do
  idle=$(sinfo -h -N -o '%N %T' 2>/dev/null | grep -c ' idle' || true)
  [ "$idle" -eq 3 ] && break
  sleep 0.5
done
if [ "${idle:-0}" -ne 3 ]; then
  sinfo -N || true
  show_logs
  echo "the three-node cluster did not come up"
  exit 1
fi
sinfo -N

# A renderer that takes a few seconds a frame and notes each finished one.
cat > "$cluster/bin/povray" <<SHIM
#!/bin/sh
sleep 3
/usr/bin/povray "\$@" || exit
echo "\$(hostname) \$KVX_FRAME" >> "$cluster/rendered.log"
SHIM
chmod +x "$cluster/bin/povray"
export PATH="$cluster/bin:$(dirname "$kvx_run"):$PATH"

for place in farm alone; do
  cp examples/orbit.kvx examples/orbit.000 examples/orbit.pov "$cluster/$place/"
  (cd "$cluster/$place" && "$kvx" orbit >/dev/null)
done
# The images to match: one frame at a time on one node.
(cd "$cluster/alone" && "$kvx_run" -j 1 --command '/usr/bin/povray +Iorbit.pov +Oorbit{ext}.png +W160 +H120 -D' ORBIT.BAT >/dev/null 2>&1)
rm -f "$cluster/rendered.log"

# The README's recipe.
mkdir -p "$cluster/farm/.kvx-run/slurm"
job=$(sbatch --parsable --requeue --array=1-24 --cpus-per-task=1 \
  --output="$cluster/farm/.kvx-run/slurm/%A_%a.out" \
  --wrap "exec kvx-run -C '$cluster/farm' --retries 1 --frame \"\$SLURM_ARRAY_TASK_ID\" ORBIT.BAT")
started=$(date +%s)

# Kill n2 while it renders a frame: its claim is there, its frame not done.
killed=""
for _ in $(seq 200); do
  if grep -ls '^host n2$' "$cluster/farm/.kvx-run/claims/ORBIT.BAT/"[0-9]* >/dev/null 2>&1; then
    killed=$(grep -ls '^host n2$' "$cluster/farm/.kvx-run/claims/ORBIT.BAT/"[0-9]* | head -n 1)
    kill -9 "${node_pid[n2]}"
    break
  fi
  sleep 0.1
done
if [ -z "$killed" ]; then
  show_logs
  echo "node n2 never rendered a frame"
  exit 1
fi
echo "killed node n2 while it rendered frame ${killed##*/}"

# The array ends once the requeued tasks have run on the live nodes.
for _ in $(seq 600); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
  sleep 1
done
took=$(($(date +%s) - started))
status=0
if [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; then
  squeue -j "$job" || true
  echo "the array job did not end"
  status=1
fi
# The same pixels: povray stamps each PNG with the time it was rendered, so
# the image data (the inflated IDAT chunks) is compared, not the files.
same_pixels() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
def pixels(path):
    data = open(path, 'rb').read()
    at, idat, head = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'IHDR': head = data[at + 8:at + 8 + length]
        if kind == b'IDAT': idat += data[at + 8:at + 8 + length]
        at += 12 + length
    return head, zlib.decompress(idat)
sys.exit(0 if pixels(sys.argv[1]) == pixels(sys.argv[2]) else 1)
PY
}
for n in $(seq 1 24); do
  image=$(printf 'orbit%03d.png' "$n")
  if [ ! -f "$cluster/farm/$image" ] || ! same_pixels "$cluster/farm/$image" "$cluster/alone/$image"; then
    echo "frame $n: $image is missing or differs from the -j 1 render"
    status=1
  fi
  count=$(grep -c " $n\$" "$cluster/rendered.log" || true)
  if [ "$count" -ne 1 ]; then
    echo "frame $n rendered to the end $count times"
    status=1
  fi
done
frame=${killed##*/}
if grep -q "^n2 $frame\$" "$cluster/rendered.log"; then
  echo "frame $frame was rendered on the killed node"
  status=1
fi
# The requeued task took the dead node's lapsed claim over and rendered the
# frame: its output says so, and it ran within the lease and the render.
out="$cluster/farm/.kvx-run/slurm/${job}_$frame.out"
if ! grep -q "^kvx-run: frame $frame rendered in " "$out"; then
  echo "the requeued task of frame $frame did not render it:"
  grep '^kvx-run' "$out" || true
  status=1
fi
seconds=$(sed -n 's/^kvx-run: 1 of 1 frames rendered in 0:\([0-9]*\):\([0-9]*\)$/\1 \2/p' "$out")
if [ -n "$seconds" ] && [ $(( ${seconds% *} * 60 + ${seconds#* } )) -gt $((lease + 30)) ]; then
  echo "the requeued task of frame $frame took longer than the lease"
  status=1
fi
if [ -n "$(kvx-run -C "$cluster/farm" --list ORBIT.BAT | grep held)" ]; then
  echo "a frame is still held after the run"
  status=1
fi
echo "the array took $took s (Slurm holds a requeued task back for a while) with a lease of $lease s"
grep -h '^kvx-run' "$cluster/farm/.kvx-run/slurm/"*.out | grep -v ' rendered in ' || true
[ "$status" -eq 0 ] || show_logs
stop_daemons
exit "$status"
