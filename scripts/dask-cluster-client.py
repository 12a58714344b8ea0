"""The client of scripts/dask-cluster.sh: the scenarios run against a real
scheduler and workers on other network hosts.

  - scale: a generated APC extract grouped with 1, 2 and 4 workers, in rows per second;
  - a worker killed with SIGKILL in mid-run and another joining in mid-run: every
    row answered once, equal to `tarrow group --csv` on the same rows, the joiner
    given the reference set without any step of ours;
  - a worker whose own copy of the set is damaged: the run fails with the
    preparation report's reason, and nothing is grouped there;
  - partitioned output, one CSV file per partition, and a spell that straddles
    two partitions reported.
It exits non-zero on the first scenario that does not hold.
"""

import argparse
import glob
import io
import os
import signal
import subprocess
import sys
import time

import dask
import dask.dataframe as dd
import distributed
import pandas as pd

import tarrow
import tarrow.dask
from tarrow import _refdata

PARTITIONS = 16
BASE_FILES = ("apc.csv", "apc-spell.csv")


def fail(message):
    print(f"dask-cluster-client: {message}", flush=True)
    sys.exit(1)


STARTED = time.monotonic()


def say(message):
    print(f"[{time.monotonic() - STARTED:6.1f} s] {message}", flush=True)


# --- the generated extract ------------------------------------------------
def base_rows(examples):
    return pd.concat([pd.read_csv(os.path.join(examples, name), dtype=str, keep_default_na=False)
                      for name in BASE_FILES], ignore_index=True)


def make_partition(number, base, copies, gate=None):
    """Partition `number` of the extract: `copies` copies of the base rows, each spell under a
    key of its own, with an index that runs on from the partition before. `gate` is only a
    dependency: the partition waits for it."""
    first = number * copies
    frame = pd.concat([base] * copies, ignore_index=True)
    copy = first + frame.index // len(base)
    frame["SpellId"] = frame["SpellId"] + "-" + copy.astype(str)
    frame.index = frame.index + first * len(base)
    return frame


def wait_for_event(name):
    # Out of the worker's thread pool while it waits, so that it holds no thread.
    distributed.secede()
    distributed.Event(name).wait(timeout=120)
    distributed.rejoin()
    return name


def extract(base, copies, gate=None):
    """The extract in PARTITIONS partitions, each made on the worker that needs it. With
    `gate` (the name of a distributed Event), the second half waits until the Event is set."""
    size = copies * len(base)
    divisions = [number * size for number in range(PARTITIONS)] + [PARTITIONS * size - 1]
    if gate is None:
        return dd.from_map(make_partition, range(PARTITIONS), base=base, copies=copies,
                           meta=base.iloc[:0], divisions=divisions, label="apc-extract")
    opened = dask.delayed(wait_for_event, pure=False)(gate)
    parts = [dask.delayed(make_partition)(number, base, copies, opened if number >= PARTITIONS // 2 else None)
             for number in range(PARTITIONS)]
    return dd.from_delayed(parts, meta=base.iloc[:0], divisions=divisions)


# --- the tool's answers, and ours as the tool writes them --------------------
def as_tool_text(frame):
    """A grouped frame in the cells of `tarrow group --csv`, as the package's own writer gives them."""
    text = pd.read_csv(io.StringIO(tarrow.to_tool_csv(frame)), dtype=str, keep_default_na=False)
    text.index = frame.index
    return text


def tool_answers(tool, refdata, key_file, frame, scratch):
    path = os.path.join(scratch, "extract.csv")
    frame.to_csv(path, index=False)
    out = os.path.join(scratch, "tool.csv")
    subprocess.run([tool, "group", "--refdata", refdata, "--key-file", key_file, "--mode", "APC", "--csv", path,
                    "--spell-key", "SpellId", "--quiet", "--allow-failures", "-o", out], check=True)
    answers = pd.read_csv(out, dtype=str, keep_default_na=False)
    answers.index = frame.index
    os.remove(path)
    return answers


def same_answers(got, expected, what):
    if len(got) != len(expected):
        fail(f"{what}: {len(got)} rows where {len(expected)} were sent")
    if not got.index.is_unique or not got.index.equals(expected.index):
        fail(f"{what}: the rows are not each answered once, in order")
    text = as_tool_text(got)
    if list(text.columns) != list(expected.columns):
        fail(f"{what}: columns {list(text.columns)} where the tool gives {list(expected.columns)}")
    differ = (text != expected).any(axis=1)
    if differ.any():
        fail(f"{what}: {int(differ.sum())} rows differ from tarrow group --csv, first at index {differ.idxmax()}")


# --- the cluster ---------------------------------------------------------------
def workers_by_name(client):
    return {info["name"]: address for address, info in client.scheduler_info()["workers"].items()}


def wait_for_worker(client, name, seconds=60):
    deadline = time.monotonic() + seconds
    while name not in workers_by_name(client):
        if time.monotonic() > deadline:
            fail(f"worker {name} did not join within {seconds} s")
        time.sleep(0.1)
    return workers_by_name(client)[name]


def start_host(run, name):
    open(os.path.join(run, f"start-{name}"), "w").close()


def arrivals(client, digest):
    """How many times the set arrived on each live worker, by name."""
    names = {address: info["name"] for address, info in client.scheduler_info()["workers"].items()}
    return {names[address]: counts.get(digest, 0) for address, counts in client.run(_refdata.arrivals).items()}


def timed_run(client, source, shipped, chosen, rows):
    """Seconds to group `source` on the workers `chosen`, answers counted where they are."""
    grouped = tarrow.dask.group_frame(source, shipped, "APC", spell_key="SpellId", check=False)
    start = time.perf_counter()
    counted = client.compute(grouped.map_partitions(len), workers=chosen).result()
    seconds = time.perf_counter() - start
    if int(counted.sum()) != rows:
        fail(f"scale with {len(chosen)} workers: {int(counted.sum())} rows answered of {rows}")
    return seconds


def scale(client, shipped, base, copies, rows):
    workers = workers_by_name(client)
    cores = len(os.sched_getaffinity(0))
    figures = {}
    for count in (1, 2, 4):
        chosen = [workers[f"w{n}"] for n in range(1, count + 1)]
        source = client.persist(extract(base, copies), workers=chosen)
        distributed.wait(source)
        timed_run(client, source, shipped, chosen, rows)  # ships the set and prepares each worker
        figures[count] = rows / min(timed_run(client, source, shipped, chosen, rows) for _ in range(2))
        client.cancel(source)
    for count, rate in figures.items():
        ratio = rate / figures[1]
        target = 0.8 * min(count, cores)
        say(f"scale: {count} worker{'s' if count > 1 else ''}: {rate:12,.0f} rows/s, {ratio:.2f}x one worker "
            f"(target {target:.1f}x: 0.8 x min({count} workers, {cores} cores); "
            f"{'met' if ratio >= target else 'not met'})")


def killed_and_joined(client, shipped, base, copies, expected, run):
    """A worker is killed after the first partitions are answered, another joins; the
    second half of the partitions waits for the joiner, so that the run is still in flight."""
    _refdata.reset_arrivals()
    client.run(_refdata.reset_arrivals)
    gate = f"tarrow-joined-{os.getpid()}"
    # No partition check here: it would read the gated partitions before the gate opens.
    grouped = tarrow.dask.group_frame(extract(base, copies, gate=gate), shipped, "APC", spell_key="SpellId",
                                      check=False)
    futures = client.compute(grouped.to_delayed())
    distributed.wait(futures[:PARTITIONS // 2])
    # The victim: the worker (other than w1, which a later scenario needs) holding most answers.
    holders = client.who_has(futures[:PARTITIONS // 2])
    names = workers_by_name(client)
    held = {name: sum(1 for where in holders.values() if names[name] in where) for name in ("w2", "w3", "w4")}
    victim_name = max(held, key=held.get)
    if held[victim_name] == 0:
        fail("w1 answered every partition of the first half alone")
    victim_address = names[victim_name]
    victim = client.run(os.getpid, workers=[victim_address])[victim_address]
    os.kill(victim, signal.SIGKILL)
    say(f"faults: {victim_name} (pid {victim}) killed with SIGKILL while it held {held[victim_name]} answered "
        f"partitions and {PARTITIONS // 2} partitions waited")
    start_host(run, "w5")
    joiner = wait_for_worker(client, "w5")
    say("faults: w5 joined in mid-run")
    distributed.Event(gate, client=client).set()
    parts = client.gather(futures)
    where = client.who_has(futures)
    on_joiner = sum(1 for holders in where.values() if joiner in holders)
    got = pd.concat(parts)
    same_answers(got, expected, "after a worker was killed")
    say(f"faults: all {len(got):,} rows answered once each, equal to tarrow group --csv")
    if victim_address in workers_by_name(client).values():
        fail("the killed worker is still in the cluster")
    if on_joiner == 0:
        fail("the joiner grouped no partition")
    counts = arrivals(client, shipped.digest)
    say(f"faults: w5 grouped {on_joiner} partitions; the reference set arrived on each worker "
        f"{sorted(counts.items())}")
    if counts.get("w5") != 1 or any(count > 1 for count in counts.values()):
        fail(f"the reference set did not arrive once on each worker: {counts}")
    client.cancel(futures)


def damaged_copy(client, base, key, expected_small):
    """w6's own copy of the set has a changed byte: grouping there with the directory fails
    with the report's reason and yields nothing; on w1 the same call groups."""
    worker = wait_for_worker(client, "w6")
    small = extract(base, 1)
    grouped = tarrow.dask.group_frame(small, "refdata", "APC", spell_key="SpellId", key=key)
    try:
        client.compute(grouped, workers=[worker]).result()
    except tarrow.PrepareError as error:
        message = str(error)
        if "Lists.csv.enc" not in message or "where the manifest says" not in message:
            fail(f"the damaged copy failed without the report's reason: {message}")
        say(f"faults: w6 with a damaged copy refused: {message[:160]}")
    else:
        fail("w6 grouped with a damaged copy of the set")
    # Other keys than the failed run's, whose error the scheduler may still hold.
    again = dd.from_pandas(make_partition(0, base, 1), npartitions=1)
    good = client.compute(tarrow.dask.group_frame(again, "refdata", "APC", spell_key="SpellId", key=key),
                          workers=[workers_by_name(client)["w1"]]).result()
    same_answers(good, expected_small, "w1 with its own copy")
    say("faults: w1 with its own sound copy groups the same call")


def partitioned_output(client, shipped, base, copies, expected, run):
    """One CSV file per partition, in the tool's cells; read back, they are the tool's answers."""
    grouped = tarrow.dask.group_frame(extract(base, copies), shipped, "APC", spell_key="SpellId")
    folder = os.path.join(run, "grouped")
    grouped.map_partitions(as_tool_text, meta=as_tool_text(grouped._meta)).to_csv(
        os.path.join(folder, "part-*.csv"), index=False)
    files = sorted(glob.glob(os.path.join(folder, "part-*.csv")))
    if len(files) != PARTITIONS:
        fail(f"partitioned output: {len(files)} files for {PARTITIONS} partitions")
    back = pd.concat([pd.read_csv(path, dtype=str, keep_default_na=False) for path in files], ignore_index=True)
    back.index = expected.index
    if not back.equals(expected):
        fail("partitioned output: the files differ from tarrow group --csv")
    say(f"output: {len(files)} files, one per partition, equal to tarrow group --csv")
    # A spell cut by a partition boundary is reported before anything is grouped.
    frame = make_partition(0, base, 2)
    inside = next(row for row in range(1, len(frame)) if frame["SpellId"].iloc[row] == frame["SpellId"].iloc[row - 1])
    cut = dd.from_pandas(frame, npartitions=1).repartition(divisions=[0, inside, len(frame) - 1])
    try:
        tarrow.dask.group_frame(cut, shipped, "APC", spell_key="SpellId")
    except ValueError as error:
        say(f"output: {error}")
    else:
        fail("a spell across two partitions was not reported")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scheduler", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--rows", type=int, required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--examples", required=True)
    options = parser.parse_args()
    with open(os.path.join(options.run, "key"), encoding="utf-8") as file:
        key = file.read().strip()
    key_file = os.path.join(options.run, "key")
    base = base_rows(options.examples)
    copies = -(-options.rows // (PARTITIONS * len(base)))
    rows = copies * PARTITIONS * len(base)
    # The client's own copy of the set is in its working directory, as each worker's is.
    shipped = tarrow.ReferenceSet.from_directory("refdata", key=key)
    frame = pd.concat([make_partition(number, base, copies) for number in range(PARTITIONS)])
    expected = tool_answers(options.tool, "refdata", key_file, frame, options.run)
    expected_small = tool_answers(options.tool, "refdata", key_file, make_partition(0, base, 1), options.run)
    del frame
    say(f"extract: {rows:,} APC rows in {PARTITIONS} partitions; shipped {shipped!r}")

    with distributed.Client(options.scheduler, timeout=60) as client:
        client.wait_for_workers(4, timeout=120)
        say(f"cluster: scheduler {options.scheduler}, workers {sorted(workers_by_name(client).items())}")
        scale(client, shipped, base, copies, rows)
        killed_and_joined(client, shipped, base, copies, expected, options.run)
        partitioned_output(client, shipped, base, copies, expected, options.run)
        start_host(options.run, "w6")
        damaged_copy(client, base, key, expected_small)
    say("dask-cluster-client: every scenario held")


if __name__ == "__main__":
    main()
