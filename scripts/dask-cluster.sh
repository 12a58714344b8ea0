#!/usr/bin/env bash
# Runs tarrow.dask on a real Dask cluster of separate network hosts on this
# machine: one network namespace per host, joined by a bridge that lives in a
# namespace of its own, so that all traffic stays inside the namespaces. One
# host runs `dask scheduler`, four run `dask worker` (two more join later: one
# mid-run, one with a damaged copy of the reference set) and the client runs
# in another (scripts/dask-cluster-client.py, which holds the scenarios).
#
#   bash scripts/dask-cluster.sh [BUILD]
#
# Needs root (namespaces), iproute2 and Debian's python3-distributed, and the
# build in BUILD (default build/). TARROW_CLUSTER_ROWS sets the rows of the
# generated APC extract (default 1,000,000; CI uses fewer) and
# TARROW_CLUSTER_TIMEOUT the bound of the whole run in seconds (default 900).
# The namespaces and processes are removed on any exit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rows="${TARROW_CLUSTER_ROWS:-1000000}"
limit="${TARROW_CLUSTER_TIMEOUT:-900}"

if [ -z "${TARROW_CLUSTER_BOUNDED:-}" ]; then
  # The whole run, cleanup included, is bounded; timeout's TERM reaches the trap below.
  TARROW_CLUSTER_BOUNDED=1 exec timeout --kill-after=30 "$limit" bash "$0" "$build"
fi
[ "$(id -u)" -eq 0 ] || { echo "dask-cluster: network namespaces need root" >&2; exit 1; }
command -v ip >/dev/null || { echo "dask-cluster: iproute2 is needed (bash scripts/setup.sh)" >&2; exit 1; }
[ -x /usr/bin/dask ] || { echo "dask-cluster: python3-distributed is needed (bash scripts/setup.sh)" >&2; exit 1; }
[ -x "$build/tarrow" ] && [ -f "$build/libtarrow.so" ] || { echo "dask-cluster: build first ($build)" >&2; exit 1; }

run="$(mktemp -d)"
prefix="tdc$$"            # namespace names of this run; several runs may go at once
switch="$prefix-switch"
hosts=(scheduler w1 w2 w3 w4 w5 w6 client)
declare -A address=([scheduler]=10.34.0.1 [w1]=10.34.0.11 [w2]=10.34.0.12 [w3]=10.34.0.13
                    [w4]=10.34.0.14 [w5]=10.34.0.15 [w6]=10.34.0.16 [client]=10.34.0.100)
pids=()

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # TERM first; a worker whose scheduler is already gone may wait on it while
  # it closes, so whatever is left after a few seconds is killed.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 1 50); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ns in "$switch" "${hosts[@]/#/$prefix-}"; do ip netns del "$ns" 2>/dev/null || true; done
  if [ "$status" -ne 0 ]; then
    for log in "$run"/*.log; do [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }; done >&2
  fi
  rm -rf "$run"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The network: a bridge in its own namespace, and one veth pair per host.
ip netns add "$switch"
ip -n "$switch" link add br0 type bridge
ip -n "$switch" link set br0 up
for host in "${hosts[@]}"; do
  ns="$prefix-$host"
  ip netns add "$ns"
  ip -n "$switch" link add "p-$host" type veth peer name eth0 netns "$ns"
  ip -n "$switch" link set "p-$host" master br0 up
  ip -n "$ns" addr add "${address[$host]}/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
done

# The package with its compiled part, installed as a user installs it.
venv="$run/venv"
/usr/bin/python3 -m venv --system-site-packages --clear "$venv"
# The package builds its binding from the host core beside it, as in the repository.
mkdir -p "$run/package/src"
cp -r "$root/python" "$run/package/python"
cp -r "$root/src/host" "$root/src/util" "$run/package/src/"
cp "$root/CMakeLists.txt" "$run/package/"
rm -rf "$run/package/python/build" "$run/package/python/"*.egg-info
TARROW_PLUGIN="$build/libtarrow.so" "$venv/bin/pip" install -q --no-build-isolation --no-index "$run/package/python" \
  > "$run/pip.log" 2>&1
rm -rf "$run/package"

# A reference set enciphered with a pass phrase of this run, which no process gets from its
# environment: the workers can only open it with the phrase that travels in the ReferenceSet.
head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$run/key"
chmod 600 "$run/key"
"$build/tarrow" pack --key-file "$run/key" "$root/data" "$run/refdata" >/dev/null
# Each host has its own disk, holding its own copy of the set; w6's copy is damaged.
for host in "${hosts[@]}"; do
  mkdir -p "$run/hosts/$host/tmp"
  cp -r "$run/refdata" "$run/hosts/$host/refdata"
done
/usr/bin/python3 - "$run/hosts/w6/refdata/Lists.csv.enc" <<'EOF'
import sys
with open(sys.argv[1], "r+b") as table:
    table.seek(100)
    byte = table.read(1)
    table.seek(100)
    table.write(bytes([byte[0] ^ 0x5a]))
EOF

on_host() {  # on_host HOST COMMAND...: runs a command on a host, in its own directory, logging
  local host="$1"; shift
  (cd "$run/hosts/$host" && exec env -u TARROW_REFDATA_KEY TMPDIR="$run/hosts/$host/tmp" \
     TARROW_PLUGIN="$build/libtarrow.so" ip netns exec "$prefix-$host" "$@") > "$run/$host.log" 2>&1 &
  pids+=($!)
}
start_worker() {
  # No nanny: a worker killed is lost, not restarted.
  on_host "$1" "$venv/bin/python" /usr/bin/dask worker "tcp://${address[scheduler]}:8786" --name "$1" \
    --host "${address[$1]}" --nthreads 1 --no-nanny --no-dashboard --local-directory "$run/hosts/$1/tmp"
}

# The scheduler has no tarrow package: it never opens the reference set.
on_host scheduler /usr/bin/python3 /usr/bin/dask scheduler --host "${address[scheduler]}" --port 8786 --no-dashboard
for worker in w1 w2 w3 w4; do start_worker "$worker"; done

on_host client "$venv/bin/python" "$root/scripts/dask-cluster-client.py" \
  --scheduler "tcp://${address[scheduler]}:8786" --run "$run" --rows "$rows" --tool "$build/tarrow" \
  --examples "$root/examples"
client=$!
# The client asks for the hosts that join later by leaving a file start-HOST.
while kill -0 "$client" 2>/dev/null; do
  for worker in w5 w6; do
    if [ -e "$run/start-$worker" ]; then rm -f "$run/start-$worker"; start_worker "$worker"; fi
  done
  sleep 0.2
done
status=0
wait "$client" || status=$?
cat "$run/client.log"
[ "$status" -eq 0 ] || { echo "dask-cluster: the client failed ($status)" >&2; exit 1; }
if grep -l -F -f "$run/key" "$run"/*.log; then
  echo "dask-cluster: the pass phrase appears in the logs above" >&2
  exit 1
fi
echo "dask-cluster: passed"
