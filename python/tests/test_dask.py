"""tarrow.dask on a local cluster of two worker processes, the reference set sent as bytes."""

import os

import pandas as pd
import pytest

dask_dataframe = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import tarrow
import tarrow.dask


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    with distributed.Client(cluster) as client:
        yield client
    cluster.close()


@pytest.fixture(scope="module")
def spells(examples):
    frame = pd.read_csv(os.path.join(examples, "apc-spell.csv"), dtype=str, keep_default_na=False)
    # Many copies of the examples, each spell under a key of its own.
    copies = []
    for copy in range(40):
        part = frame.copy()
        part["SpellId"] = part["SpellId"] + f"-{copy}"
        copies.append(part)
    return pd.concat(copies, ignore_index=True)


def test_the_cluster_answers_as_in_process(client, spells, refdata, grouper):
    # Partitions cut at spell boundaries: a spell's rows share their key.
    starts = spells.index[spells["SpellId"] != spells["SpellId"].shift()].tolist()
    divisions = starts[::max(1, len(starts) // 6)] + [len(spells) - 1]
    ddf = dask_dataframe.from_pandas(spells, npartitions=1).repartition(divisions=sorted(set(divisions)))
    assert ddf.npartitions > 2
    shipped = tarrow.ReferenceSet.from_directory(refdata)
    out = tarrow.dask.group_frame(ddf, shipped, "APC", spell_key="SpellId", keep=["SpellId"]).compute()
    expected = grouper.group_frame(spells, "APC", spell_key="SpellId", keep=["SpellId"])
    pd.testing.assert_frame_equal(out, expected)


def test_a_spell_across_two_partitions_is_refused(client, spells, refdata):
    keys = spells["SpellId"]
    inside = next(row for row in range(1, len(keys)) if keys[row] == keys[row - 1])
    ddf = dask_dataframe.from_pandas(spells, npartitions=1).repartition(divisions=[0, inside, len(spells) - 1])
    with pytest.raises(ValueError, match="straddles two partitions"):
        tarrow.dask.group_frame(ddf, refdata, "APC", spell_key="SpellId")
