#!/usr/bin/env bash
# A real one-node Slurm cluster in one folder, for trying job scripts and
# running tests against the real scheduler:
#
#   tools/slurm/one-node-cluster.sh start DIR   start munged, slurmctld, slurmd
#   tools/slurm/one-node-cluster.sh stop DIR    cancel every job, stop them all
#   tools/slurm/one-node-cluster.sh logs DIR    print the daemons' logs
#
# `start` prints SLURM_CONF=DIR/slurm.conf on standard output and writes the
# same as an export line to DIR/env: clients (sbatch, squeue, sinfo) find the
# cluster through it. Everything lives in DIR: the munge key, munge socket,
# slurm.conf, state, spool, logs and PID files. Nothing system-wide is read or
# written (/etc/slurm, /etc/munge, systemd units are left alone), and both
# daemons listen only on the address the machine's name resolves to
# (127.0.0.1, or Debian's 127.0.1.1), on two free ports picked at start (and
# picked again if another program takes one before the daemons bind it).
#
# Needs root (the daemons run as SlurmUser=root) and Debian's packages
#   slurmctld slurmd slurm-client munge   (apt-get install --no-install-recommends)
# Exit status: 0 done, 77 cannot run here (not root, programs missing), 1 failure.
#
# Why it is built this way:
#   - munged refuses a socket whose folders are not searchable by all, and a
#     key whose folder others can enter: DIR and DIR/munge are 0755,
#     DIR/munge-key is 0700, and every folder above DIR must let others
#     search it (`start` checks this, and changes nothing outside DIR).
#     Slurm reaches that socket through AuthInfo.
#   - The node's CPUs, sockets and memory come from `slurmd -C` on this very
#     machine, which may have as few as 2 cores.
#   - cred_expire=10: a job that requeues itself (a shard stopped by its
#     time limit) waits that long before it may start again, not the
#     default two minutes; bf_interval=1 starts it a second after that.
#   - kill_invalid_depend: a job whose dependency can never be met (a failed
#     array task before its merge job) is cancelled instead of pending forever.
#   - Each daemon runs in the foreground under setsid, so its PID is known
#     and no terminal signal reaches it. Every wait has a deadline. Stopping
#     goes by those PIDs: TERM, then KILL (slurmd ignores TERM while munged is
#     gone, so it is stopped first). A PID counts as the daemon only while
#     its error output still goes to DIR/log/NAME.out. Job steps that outlive
#     slurmd (slurmstepd keeps DIR/log/slurmd.log open), the processes below
#     them and orphaned job processes are found and killed too, so no process
#     survives `stop`.
set -euo pipefail

readonly munge_wait_seconds=5
readonly node_wait_seconds=20
readonly client_timeout_seconds=10
readonly jobs_gone_wait_seconds=15
readonly term_wait_seconds=10

usage() {
  echo "usage: $0 start|stop|logs DIR" >&2
  exit 2
}

fail() {
  echo "one-node-cluster: $*" >&2
  exit 1
}

cannot_run_here() {
  echo "one-node-cluster: cannot run here: $*" >&2
  exit 77
}

require_root_and_programs() {
  ((EUID == 0)) || cannot_run_here "must run as root (the daemons run as SlurmUser=root)"
  local program missing=()
  for program in munged munge slurmctld slurmd sinfo squeue scancel setsid timeout; do
    command -v "$program" >/dev/null || missing+=("$program")
  done
  ((${#missing[@]} == 0)) ||
    cannot_run_here "missing ${missing[*]}; install the Debian packages slurmctld slurmd slurm-client munge"
  # The daemons look the machine's own name up and listen on its address;
  # a bare container or chroot may have no entry for it.
  local host
  host="$(uname -n)"
  getent hosts "${host%%.*}" >/dev/null ||
    cannot_run_here "this machine's name ${host%%.*} does not resolve (no /etc/hosts entry), and Slurm needs it"
}

# --- the folder ------------------------------------------------------------

munge_socket() { echo "$cluster_dir/munge/munge.socket.2"; }
daemon_list() { echo "$cluster_dir/run/daemons"; }

# munged refuses a socket below a folder that others cannot search.
require_searchable_parents() {
  local folder
  folder="$(dirname -- "$cluster_dir")"
  while :; do
    if [[ -d "$folder" && "$(stat -c %A -- "$folder")" != ?????????[xt] ]]; then
      fail "munged needs every folder above $cluster_dir searchable by all, and $folder is not (chmod o+x)"
    fi
    [[ "$folder" != / ]] || break
    folder="$(dirname -- "$folder")"
  done
}

make_folders() {
  mkdir -p "$cluster_dir"/{munge,munge-key,log,state,spool,run}
  chmod 0755 "$cluster_dir" "$cluster_dir/munge"
  chmod 0700 "$cluster_dir/munge-key"
  local key="$cluster_dir/munge-key/munge.key"
  if [[ ! -s "$key" ]]; then
    (umask 077 && head -c 1024 /dev/urandom >"$key")
  fi
  chmod 0400 "$key"
  : >"$cluster_dir/plugstack.conf"
}

# TCP ports that some socket on this machine already has as its local port.
# The tables are read at once: reading /proc/net/tcp in small pieces costs a
# millisecond a line.
ports_in_use() {
  local tables local_address
  tables="$(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null)"
  while read -r _ local_address _; do
    if [[ "$local_address" == *:* ]]; then
      echo $((16#${local_address##*:}))
    fi
  done <<<"$tables"
}

# Two different ports below the usual ephemeral range that nothing uses.
pick_two_free_ports() {
  local taken candidate picked=()
  taken=" $(ports_in_use | sort -un | tr '\n' ' ') "
  for _ in {1..500}; do
    candidate=$((20000 + RANDOM % 12000))
    if [[ "$taken" != *" $candidate "* ]]; then
      picked+=("$candidate")
      taken+="$candidate "
      if ((${#picked[@]} == 2)); then
        echo "${picked[*]}"
        return
      fi
    fi
  done
  fail "found no free TCP port"
}

# The node line of slurmd -C without its name: CPUs=2 Boards=1 ... RealMemory=...
node_hardware() {
  local line
  line="$(slurmd -C | sed -n 1p)"
  [[ "$line" == NodeName=*CPUs=*RealMemory=* ]] || fail "unexpected slurmd -C output: $line"
  echo "${line#NodeName=* }"
}

# The IPv4 address the machine's own name resolves to: 127.0.0.1 on some
# machines, 127.0.1.1 where Debian's installer wrote /etc/hosts. slurmctld
# binds to that address (NoCtldInAddrAny), so slurmd must be sent there too.
own_address() {
  local host="$1" address
  address="$(getent ahostsv4 "$host" | awk 'NR == 1 { print $1 }')"
  [[ -n "$address" ]] || fail "this machine's name $host has no IPv4 address"
  echo "$address"
}

write_slurm_conf() {
  local host address ctld_port slurmd_port hardware
  host="$(uname -n)"
  host="${host%%.*}"
  address="$(own_address "$host")"
  read -r ctld_port slurmd_port <<<"$(pick_two_free_ports)"
  hardware="$(node_hardware)"
  cat >"$cluster_dir/slurm.conf" <<EOF
# One-node test cluster made by one-node-cluster.sh; everything in $cluster_dir.
ClusterName=onenode
SlurmctldHost=$host($address)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$(munge_socket),cred_expire=10
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster_dir/state
SlurmdSpoolDir=$cluster_dir/spool
SlurmctldPidFile=$cluster_dir/run/slurmctld.pid
SlurmdPidFile=$cluster_dir/run/slurmd.pid
SlurmctldLogFile=$cluster_dir/log/slurmctld.log
SlurmdLogFile=$cluster_dir/log/slurmd.log
PlugStackConfig=$cluster_dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
DependencyParameters=kill_invalid_depend
ReturnToService=2
KillWait=2
MinJobAge=3600
SchedulerParameters=batch_sched_delay=0,bf_interval=1,sched_interval=1
MailProg=/bin/true
NodeName=$host NodeHostname=$host NodeAddr=$address $hardware State=UNKNOWN
PartitionName=debug Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
}

# --- the daemons -----------------------------------------------------------

# Starts a daemon in DIR, in its own session, in the foreground, with its
# output in DIR/log/NAME.out, and records its PID.
launch() {
  local name="$1"
  shift
  (cd "$cluster_dir" && exec setsid "$@" </dev/null >"$cluster_dir/log/$name.out" 2>&1) &
  echo "$name $!" >>"$(daemon_list)"
}

pid_of() {
  local name pid
  [[ -f "$(daemon_list)" ]] || return 0
  while read -r name pid; do
    if [[ "$name" == "$1" ]]; then
      echo "$pid"
    fi
  done <"$(daemon_list)"
}

# True while PID is the live daemon NAME of this cluster: its error output
# still goes to DIR/log/NAME.out (a dead daemon's reused PID does not).
is_cluster_daemon() {
  [[ "$(readlink "/proc/$2/fd/2" 2>/dev/null)" == "$cluster_dir/log/$1.out" ]] && ! is_gone "$2"
}

all_daemons_alive() {
  local name pid
  while read -r name pid; do
    is_cluster_daemon "$name" "$pid" || return 1
  done <"$(daemon_list)"
}

# Polls COMMAND every 0.1 s until it succeeds; fails when SECONDS run out or
# a daemon dies meanwhile.
wait_until() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    all_daemons_alive || fail "a daemon died while waiting for $what"
    ((SECONDS < deadline)) || fail "no $what after ${seconds} s"
    sleep 0.1
  done
}

munge_answers() { munge -S "$(munge_socket)" -n >/dev/null 2>&1; }

node_is_idle() {
  [[ "$(timeout "$client_timeout_seconds" sinfo -h -N -o %T 2>/dev/null)" == idle ]]
}

start_daemons() {
  launch munged munged -F --socket="$(munge_socket)" \
    --key-file="$cluster_dir/munge-key/munge.key" --seed-file="$cluster_dir/munge-key/munged.seed" \
    --pid-file="$cluster_dir/munge/munged.pid" --log-file="$cluster_dir/log/munged.log"
  wait_until "$munge_wait_seconds" "answer from munged" munge_answers
  launch slurmctld slurmctld -D -f "$SLURM_CONF"
  launch slurmd slurmd -D -f "$SLURM_CONF"
  wait_until "$node_wait_seconds" "idle node in sinfo" node_is_idle
}

start() {
  require_root_and_programs
  if [[ -s "$(daemon_list)" ]] && all_daemons_alive; then
    fail "a cluster is already running in $cluster_dir"
  fi
  require_searchable_parents
  make_folders
  export SLURM_CONF="$cluster_dir/slurm.conf"
  local attempt
  for attempt in 1 2 3; do
    write_slurm_conf
    : >"$(daemon_list)"
    rm -f "$cluster_dir"/log/*
    (start_daemons) && break
    stop >&2
    # Another program may take a port between the pick and the bind.
    if ((attempt < 3)) && grep -qs "Address already in use" "$cluster_dir"/log/slurm*; then
      echo "one-node-cluster: a port was taken meanwhile, trying two others" >&2
      continue
    fi
    print_logs >&2
    exit 1
  done
  echo "export SLURM_CONF=$(printf '%q' "$SLURM_CONF")" >"$cluster_dir/env"
  echo "SLURM_CONF=$SLURM_CONF"
}

# --- stopping --------------------------------------------------------------

daemon_running() {
  local pid
  pid="$(pid_of "$1")"
  [[ -n "$pid" ]] && is_cluster_daemon "$1" "$pid"
}

is_gone() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  stat="${stat##*) }"
  [[ "${stat:0:1}" == Z ]]
}

wait_gone() {
  local seconds="$1" pid
  shift
  local deadline=$((SECONDS + seconds))
  for pid in "$@"; do
    until is_gone "$pid"; do
      ((SECONDS < deadline)) || return 1
      sleep 0.05
    done
  done
}

cancel_all_jobs() {
  local jobs
  jobs="$(timeout "$client_timeout_seconds" squeue -h -o %A 2>/dev/null)" || return 0
  [[ -n "$jobs" ]] || return 0
  # shellcheck disable=SC2086 # the job ids are numbers, one per word
  timeout "$client_timeout_seconds" scancel $jobs 2>/dev/null || true
  # Without slurmd the jobs stay "completing" for good; their steps are
  # killed below instead.
  daemon_running slurmd || return 0
  local deadline=$((SECONDS + jobs_gone_wait_seconds))
  while [[ -n "$(timeout "$client_timeout_seconds" squeue -h -o %A 2>/dev/null)" ]]; do
    ((SECONDS < deadline)) || {
      echo "one-node-cluster: jobs still listed after ${jobs_gone_wait_seconds} s" >&2
      return 0
    }
    sleep 0.1
  done
}

terminate() {
  local pid
  pid="$(pid_of "$1")"
  [[ -n "$pid" ]] && is_cluster_daemon "$1" "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  if ! wait_gone "$term_wait_seconds" "$pid"; then
    echo "one-node-cluster: $1 ignored TERM for ${term_wait_seconds} s, killing it" >&2
    kill -KILL "$pid" 2>/dev/null || true
    wait_gone 2 "$pid" || echo "one-node-cluster: $1 (pid $pid) would not die" >&2
  fi
}

# This script and the processes above it: a caller that has SLURM_CONF set to
# this cluster must not be taken for one of its jobs.
own_lineage() {
  local pid=$$ stat
  while ((pid > 1)); do
    echo "$pid"
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || return 0
    stat="${stat##*) }"
    read -r _ pid _ <<<"$stat"
  done
}

# The parent of every process: "PID PPID" lines.
process_parents() {
  local stat_file stat ppid
  for stat_file in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$stat_file" || continue
    read -r _ ppid _ <<<"${stat##*) }"
    echo "${stat%% *} $ppid"
  done
}

# Processes left behind by the daemons: Slurm's and munge's programs that
# keep a log of DIR open (job steps keep DIR/log/slurmd.log), everything below
# them, and jobs' processes that lost their step (they carry this cluster's
# SLURM_CONF and a job id).
leftover_processes() {
  local lineage pid ppid
  lineage=" $(own_lineage | tr '\n' ' ') "
  local -A below=()
  local -a found
  mapfile -t found < <(
    find /proc/[0-9]*/fd -maxdepth 1 -lname "$cluster_dir/log/*" 2>/dev/null | cut -d/ -f3 |
      sort -u | while read -r pid; do
        [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" =~ ^(slurmstepd|slurmscriptd|slurmd|slurmctld|munged)$ ]] &&
          echo "$pid"
      done
    grep -lzFx -- "SLURM_CONF=$cluster_dir/slurm.conf" /proc/[0-9]*/environ 2>/dev/null |
      xargs -r grep -lz '^SLURM_JOB_ID=' 2>/dev/null | cut -d/ -f3
  )
  for pid in "${found[@]}"; do below[$pid]=1; done
  # Add children until nothing changes: the parent table is small.
  local parents grew=1
  parents="$(process_parents)"
  while ((grew)); do
    grew=0
    while read -r pid ppid; do
      if [[ -n "${below[$ppid]:-}" && -z "${below[$pid]:-}" ]]; then
        below[$pid]=1
        grew=1
      fi
    done <<<"$parents"
  done
  for pid in "${!below[@]}"; do
    [[ "$lineage" == *" $pid "* ]] || echo "$pid"
  done
}

kill_leftovers() {
  local leftovers
  mapfile -t leftovers < <(leftover_processes)
  ((${#leftovers[@]} > 0)) || return 0
  echo "one-node-cluster: killing ${#leftovers[@]} leftover processes: ${leftovers[*]}" >&2
  kill -KILL "${leftovers[@]}" 2>/dev/null || true
  wait_gone 5 "${leftovers[@]}" || echo "one-node-cluster: leftover processes would not die" >&2
}

stop() {
  if [[ -f "$(daemon_list)" ]]; then
    export SLURM_CONF="$cluster_dir/slurm.conf"
    if daemon_running slurmctld; then
      cancel_all_jobs
    fi
    terminate slurmd
    terminate slurmctld
    terminate munged
    rm -f "$(daemon_list)"
  fi
  kill_leftovers
}

print_logs() {
  local log
  for log in "$cluster_dir"/log/*; do
    [[ -s "$log" ]] || continue
    echo "----- $log (last 60 lines)"
    tail -n 60 "$log"
  done
}

(($# == 2)) || usage
cluster_dir="$(realpath -m -- "$2")"
readonly cluster_dir
case "$1" in
start) start ;;
stop) stop ;;
logs) print_logs ;;
*) usage ;;
esac
