#!/usr/bin/env bash
# Renders the bundled example as a Slurm array job on a one-node cluster of
# its own (the tests labelled "slurm"): installs slurm-wlm and munge, starts
# munged, slurmctld and slurmd with a generated slurm.conf under the build
# tree, runs the tests (which submit kvx-run(1)'s array recipe and compare
# the images with a run of one frame at a time), and stops the daemons by
# their process ids however the stage ends. When Slurm or povray cannot be
# installed the stage says so and passes, as the tests would only skip.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v slurmctld >/dev/null || need+=(slurm-wlm)
command -v munged >/dev/null || need+=(munge)
command -v povray >/dev/null || need+=(povray)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  installed=yes
  if ! apt-cache show "${need[@]}" >/dev/null 2>&1; then
    timeout 300 apt-get update -qq || installed=no
  fi
  if [ "$installed" = yes ]; then
    timeout 900 apt-get install -y -qq --no-install-recommends "${need[@]}" || installed=no
  fi
  for program in slurmctld slurmd munged sbatch povray; do
    command -v "$program" >/dev/null || installed=no
  done
  if [ "$installed" = no ]; then
    echo "NOTICE: slurm-wlm, munge or povray could not be installed; the Slurm tests are not run."
    exit 0
  fi
fi

# .ci/run has built the default preset by now; configure and build here when
# it has not, so the stage also runs on its own.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default
fi
cmake --build --preset default

# The cluster's files: its configuration, keys, sockets, state and logs, in
# a short private folder of their own, since a socket's path may hold at
# most 108 bytes and the build tree may lie deeper than that.
cluster=$(mktemp -d "${TMPDIR:-/tmp}/kvx-slurm.XXXXXX")
chmod 755 "$cluster"
mkdir -p "$cluster"/{munge,socket,state,spool,log}
chmod 700 "$cluster/munge"
chmod 755 "$cluster/socket"

daemons=()
stop_daemons() {
  # The daemons this stage started, by their process ids, newest first.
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

# Two free ports for slurmctld and slurmd.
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
ctld_port=$(free_port 16817)
slurmd_port=$(free_port $((ctld_port + 1)))

host=$(hostname -s)
cpus=$(nproc)
socket="$cluster/socket/munge.socket"
cat > "$cluster/slurm.conf" <<EOF
ClusterName=kvx
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=30
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=kvx Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$cluster/slurm.conf"

# munge's key, readable by its owner only, as munged requires.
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
if [ ! -S "$socket" ]; then
  show_logs
  echo "munged did not start"
  exit 1
fi

slurmctld -D -f "$SLURM_CONF" >"$cluster/log/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" >"$cluster/log/slurmd.out" 2>&1 &
daemons+=($!)

# The node takes jobs once slurmctld has heard from slurmd.
state=""
for _ in $(seq 120); do
  state=$(sinfo -h -n "$host" -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.5
done
if [ "$state" != idle ]; then
  show_logs
  echo "the one-node cluster did not come up (node state: ${state:-none})"
  exit 1
fi
sinfo

status=0
KVX_REQUIRE_SLURM=1 KVX_REQUIRE_POVRAY=1 \
  ctest --test-dir build -L slurm --output-on-failure --no-tests=error --timeout 900 || status=$?
[ "$status" -eq 0 ] || show_logs
stop_daemons
exit "$status"
