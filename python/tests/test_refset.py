"""A ReferenceSet on its way to a worker: its pass phrase, its check on arrival."""

import os
import pickle
import subprocess

import pandas as pd
import pytest

import tarrow
from tarrow import _refdata

dask_dataframe = pytest.importorskip("dask.dataframe")
import tarrow.dask  # noqa: E402

PHRASE = "not-the-build-default-3141"


@pytest.fixture(scope="module")
def packed(tmp_path_factory, tool):
    """The sample tables enciphered with a pass phrase of their own, and sealed."""
    data = os.path.join(os.path.dirname(__file__), "..", "..", "data")
    folder = str(tmp_path_factory.mktemp("packed"))
    subprocess.run([tool, "pack", "--key", PHRASE, data, folder], check=True, capture_output=True)
    return folder


def test_the_pass_phrase_travels_inside_the_set_and_never_shows(packed):
    shipped = tarrow.ReferenceSet.from_directory(packed, key=PHRASE)
    _refdata.reset_arrivals()
    arrived = pickle.loads(pickle.dumps(shipped))
    assert arrived.key == PHRASE and arrived.files == shipped.files
    assert _refdata.arrivals() == {shipped.digest: 1}
    for shown in (repr(shipped), str(shipped), repr(tarrow.dask.PassPhrase(PHRASE))):
        assert PHRASE not in shown


@pytest.mark.parametrize("damage, reason", [
    ("cut", "bytes where the manifest says"),
    ("flip", "checksum"),
    ("transit", "arrived damaged"),
])
def test_a_damaged_set_is_refused_with_the_reason(packed, damage, reason):
    shipped = tarrow.ReferenceSet.from_directory(packed)
    files = dict(shipped.files)
    table = files["Lists.csv.enc"]
    if damage == "transit":
        state = shipped.__getstate__()
        state["files"] = dict(files, **{"Lists.csv.enc": table[:-1] + bytes([table[-1] ^ 1])})
        with pytest.raises(ValueError, match=reason):
            tarrow.ReferenceSet.__new__(tarrow.ReferenceSet).__setstate__(state)
        return
    files["Lists.csv.enc"] = table[:-8] if damage == "cut" else table[:-1] + bytes([table[-1] ^ 1])
    if reason == "checksum" and _refdata._xxh3 is None:
        pytest.skip("libxxhash is not installed")
    with pytest.raises(ValueError, match=f"Lists.csv.enc: .*{reason}"):
        tarrow.ReferenceSet(files)


def test_dask_groups_with_the_shipped_phrase_and_keeps_it_out_of_the_graph(packed, examples):
    frame = pd.read_csv(os.path.join(examples, "apc-spell.csv"), dtype=str, keep_default_na=False)
    ddf = dask_dataframe.from_pandas(frame, npartitions=1)
    expected = tarrow.Grouper(packed, key=PHRASE).group_frame(frame, "APC", spell_key="SpellId")
    for refdata, key in ((tarrow.ReferenceSet.from_directory(packed, key=PHRASE), None),
                         (tarrow.ReferenceSet.from_directory(packed), PHRASE),
                         (packed, PHRASE)):
        out = tarrow.dask.group_frame(ddf, refdata, "APC", spell_key="SpellId", key=key)
        assert PHRASE not in repr(dict(out.__dask_graph__()))
        pd.testing.assert_frame_equal(out.compute(scheduler="sync"), expected)
