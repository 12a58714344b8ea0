"""Throughput of the Python package beside the CSV tool, on the same rows.

    /usr/bin/python3 bench/python/frame_throughput.py BUILD_DIR [ROWS] [--dask 1,2,4,8]

Writes an APC extract of ROWS rows (default 200,000) made from the bundled
examples, each copy of a spell under a key of its own, and times:
  - `tarrow group --csv --jobs 1` on it (the whole process, reading and writing CSV);
  - `Grouper.group_frame` on the same rows already in a DataFrame, and with
    pandas' read_csv included;
  - with --dask, `tarrow.dask.group_frame` on a local cluster of 1, 2, 4 and 8
    worker processes, the reference set shipped as bytes.
Each figure is the best of three runs, in rows per second.
"""

import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import pandas as pd  # noqa: E402

try:
    import tarrow  # the installed package, with its compiled part
except ImportError:
    sys.path.insert(0, os.path.join(ROOT, "python"))
    import tarrow


def best_of(runs, action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def extract(rows):
    base = pd.concat([pd.read_csv(os.path.join(ROOT, "examples", name), dtype=str, keep_default_na=False)
                      for name in ("apc.csv", "apc-spell.csv")], ignore_index=True)
    copies = -(-rows // len(base))
    frame = pd.concat([base] * copies, ignore_index=True).iloc[:rows].copy()
    frame["SpellId"] = frame["SpellId"] + "-" + (frame.index // len(base)).astype(str)
    return frame


def main():
    build = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else 200_000
    workers = []
    if "--dask" in sys.argv:
        workers = [int(n) for n in sys.argv[sys.argv.index("--dask") + 1].split(",")]
    refdata = os.path.join(build, "refdata")
    os.environ.setdefault("TARROW_PLUGIN", os.path.join(build, "libtarrow.so"))
    frame = extract(rows)
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "extract.csv")
        frame.to_csv(path, index=False)
        tool = best_of(3, lambda: subprocess.run(
            [os.path.join(build, "tarrow"), "group", "--refdata", refdata, "--mode", "APC", "--csv", path,
             "--spell-key", "SpellId", "--jobs", "1", "--quiet", "--allow-failures", "-o", os.devnull],
            check=True))
        grouper = tarrow.Grouper(refdata)
        in_frame = best_of(3, lambda: grouper.group_frame(frame, "APC", spell_key="SpellId"))
        with_read = best_of(3, lambda: grouper.group_frame(
            pd.read_csv(path, dtype=str, keep_default_na=False), "APC", spell_key="SpellId"))
        print(f"rows: {rows:,}")
        print(f"tarrow group --csv --jobs 1:     {rows / tool:12,.0f} rows/s")
        print(f"group_frame (frame in memory):   {rows / in_frame:12,.0f} rows/s  "
              f"({tool / in_frame:.2f}x the tool)")
        print(f"group_frame with pandas read_csv:{rows / with_read:12,.0f} rows/s  "
              f"({tool / with_read:.2f}x the tool)")
        if workers:
            dask_figures(frame, refdata, workers)


def dask_figures(frame, refdata, workers):
    import dask.dataframe as dd
    import distributed

    import tarrow.dask

    shipped = tarrow.ReferenceSet.from_directory(refdata)
    keys = frame["SpellId"]
    starts = frame.index[keys != keys.shift()].tolist()
    for count in workers:
        partitions = max(count * 4, 8)
        step = max(1, len(starts) // partitions)
        divisions = sorted(set(starts[::step] + [len(frame) - 1]))
        ddf = dd.from_pandas(frame, npartitions=1).repartition(divisions=divisions).persist()
        with distributed.LocalCluster(n_workers=count, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=40) as cluster, \
                distributed.Client(cluster) as client:
            ddf = client.persist(ddf)
            distributed.wait(ddf)
            # One warm-up run prepares every worker.
            tarrow.dask.group_frame(ddf, shipped, "APC", spell_key="SpellId", check=False).count().compute()
            seconds = best_of(3, lambda: tarrow.dask.group_frame(
                ddf, shipped, "APC", spell_key="SpellId", check=False).count().compute())
        print(f"dask, {count} worker processes:       {len(frame) / seconds:12,.0f} rows/s")


if __name__ == "__main__":
    main()
