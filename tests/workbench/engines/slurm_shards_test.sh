#!/usr/bin/env bash
# A real single-node Slurm, configured here in a private folder (munge key and socket, slurm.conf,
# state and logs; free ports), runs the README's sbatch script as written: a 4-task job array of
# `OZO --run`, the shard from SLURM_ARRAY_TASK_ID. The tasks write byte for byte the files of one
# run and the README's merge of their tables gives one run's values. Skipped, with the reason, where
# the daemons cannot start (not root, Slurm or munge missing, a daemon that does not come up).
# Usage: slurm_shards_test.sh OZO SOURCE
set -euo pipefail
OZO=$1 SOURCE=$2
source "$(dirname "$0")/engines_lib.sh"

[[ $(id -u) -eq 0 ]] || skip "slurmd runs jobs as their user only when started as root"
for daemon in munged slurmctld slurmd sbatch squeue sinfo; do
  command -v "$daemon" >/dev/null || PATH=$PATH:/usr/sbin command -v "$daemon" >/dev/null ||
    skip "$daemon is not installed (scripts/install-deps.sh installs slurm-wlm and munge)"
done
export PATH=$PATH:/usr/sbin

# Everything the daemons keep lies under $WORK/slurm; munged wants its folders closed to others.
S=$WORK/slurm
mkdir -p "$S/munge" "$S/state" "$S/spool" "$S/log"
chmod 755 "$WORK" "$S"
chmod 700 "$S/munge"
head -c 1024 /dev/urandom >"$S/munge/munge.key"
chmod 400 "$S/munge/munge.key"

# The daemons' pid files name only the processes this test started.
stop_daemons() {
  local pid_file
  for pid_file in "$S/slurmd.pid" "$S/slurmctld.pid" "$S/munge/munged.pid"; do
    [[ -s $pid_file ]] && kill "$(cat "$pid_file")" 2>/dev/null
  done
  sleep 0.5
}
cleanup_steps+=(stop_daemons)

show_logs() {
  local log
  for log in "$S"/log/*.log; do echo "--- $log" >&2; tail -n 15 "$log" >&2; done
}

started=$EPOCHREALTIME
munged --force --key-file="$S/munge/munge.key" --socket="$S/munge/socket" \
  --pid-file="$S/munge/munged.pid" --seed-file="$S/munge/seed" --log-file="$S/log/munged.log" ||
  { show_logs; skip "munged does not start"; }

free_ports=$(python3 -c 'import socket
ports = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); ports.append(s)
print(" ".join(str(s.getsockname()[1]) for s in ports))')
read -r controller_port node_port <<<"$free_ports"
host=$(hostname -s)
cpus=$(nproc)
cat >"$S/slurm.conf" <<EOF
ClusterName=ozotest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$S/munge/socket
CredType=cred/munge
StateSaveLocation=$S/state
SlurmdSpoolDir=$S/spool
SlurmctldPidFile=$S/slurmctld.pid
SlurmdPidFile=$S/slurmd.pid
SlurmctldLogFile=$S/log/slurmctld.log
SlurmdLogFile=$S/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=ozotest Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$S/slurm.conf

slurmctld -f "$SLURM_CONF" || { show_logs; skip "slurmctld does not start"; }
slurmd -f "$SLURM_CONF" || { show_logs; skip "slurmd does not start"; }
idle=0
for _ in $(seq 150); do
  if [[ $(sinfo -h -o %T 2>/dev/null) == idle ]]; then idle=1; break; fi
  sleep 0.2
done
((idle)) || { sinfo >&2 || true; show_logs; skip "the Slurm node did not become idle within 30 s"; }
echo "munge and Slurm up in $(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"

passes=10
make_batch $passes
one_run $passes

# The README's script as written, but for its array's range, which becomes 0-3.
script=$(readme_block '#SBATCH --array=')
[[ -n "$script" ]] || fail "the README has no sbatch script"
grep -q -- '--array=0-7' <<<"$script" || fail "the README's sbatch script no longer makes 8 tasks"
printf '%s' "${script//--array=0-7/--array=0-3}" >"$WORK/batch/shards.sbatch"
cd "$WORK/batch"
job=$(sbatch --parsable shards.sbatch) || { show_logs; fail "sbatch refused the README's script"; }
cleanup_steps+=("scancel $job 2>/dev/null")
# Each task's state, once every one has ended (a task not yet split off the array shows as one line).
ended_states() {
  local states
  states=$(scontrol -o show job "$job" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | sort | uniq -c) || return 1
  grep -qE 'PENDING|CONFIGURING|RUNNING|COMPLETING|SUSPENDED|REQUEUE' <<<"$states" && return 1
  echo "$states"
}
states=
for _ in $(seq 600); do
  states=$(ended_states) && break
  sleep 0.2
done
[[ -n $states ]] || { squeue >&2; fail "the array did not end within 2 minutes"; }
[[ $(grep -c . <<<"$states") -eq 1 && $states == *"4 JobState=COMPLETED"* ]] || {
  cat shard-*.log >&2 || true
  fail "the array's tasks did not all complete: $states"
}
for k in 0 1 2 3; do
  [[ -s values-$k.csv ]] || fail "task $k wrote no values table"
done
compare_with_one_run
echo "slurm shards: the files and values of one run"
