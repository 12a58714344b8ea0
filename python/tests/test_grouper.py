"""Grouper: requests in every form, preparation failures, and two reference sets in one process."""

import json
import os
import re
import shutil
import subprocess
import threading

import pandas as pd
import pytest

import tarrow

EM = {"Group": "EM", "Spell": {"Id": "a", "Episodes": [{"Id": "1", "Age": "45", "AEPatGroup": "10",
                                                         "Invest": ["05"], "Treat": ["01"]}]}}


def test_a_request_as_dict_str_or_bytes_gets_the_same_answer(grouper):
    text = json.dumps(EM)
    answers = [grouper.group(EM), grouper.group(text), grouper.group(text.encode())]
    assert answers[0] == answers[1] == answers[2]
    assert answers[0]["Episodes"][0]["HRG"] == "VB01Z"
    assert grouper.group("not json") == {}
    with pytest.raises(TypeError):
        grouper.group(42)


def test_group_many_answers_in_order(grouper, examples):
    with open(os.path.join(examples, "apc.jsonl")) as file:
        lines = [line for line in file if line.strip()]
    assert list(grouper.group_many(lines)) == [grouper.group(line) for line in lines]


def test_the_version_is_the_projects():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "CMakeLists.txt")) as file:
        version = re.search(r"project\(Tarrow VERSION (\d+\.\d+)", file.read()).group(1)
    assert tarrow.__version__ == version + ".0"


def test_schema_and_report(grouper):
    assert "APC" in grouper.modes()
    assert grouper.schema()["SchemaHeader"]["Format"] == "SpellEpisode"
    assert grouper.report()["Loaded"] is True


def test_a_long_answer_is_fetched_whole(grouper):
    request = json.loads(json.dumps(EM))
    request["Spell"]["Id"] = "x" * 200_000
    assert grouper.group(request)["Id"] == "x" * 200_000


def test_a_failed_preparation_raises_with_the_reasons(refdata, tmp_path):
    with pytest.raises(tarrow.PrepareError, match="not a directory"):
        tarrow.Grouper(tmp_path / "absent")
    # The reasons are the report's Problems, as the plug-in states them.
    with pytest.raises(tarrow.PrepareError, match="ValidationLists.csv.enc: No such file or directory") as raised:
        tarrow.Grouper(tmp_path)
    assert raised.value.report["Problems"][0]["Kind"] == "Open"
    with pytest.raises(tarrow.PrepareError, match="pass phrase probably wrong: every file matches its manifest") as raised:
        tarrow.Grouper(refdata, key="not the key")
    assert "not the key" not in str(raised.value)
    assert os.environ.get("TARROW_REFDATA_KEY") != "not the key"


def _mapped_copies():
    """How many private copies of the plug-in this process has mapped."""
    with open("/proc/self/maps") as maps:
        return len({word for line in maps for word in line.split() if "tarrow-plugin-" in word})


def test_a_closed_or_failed_grouper_leaves_no_copy_loaded(refdata, tmp_path):
    before = _mapped_copies()
    with tarrow.Grouper(refdata) as grouper:
        assert grouper.group(EM)["Episodes"][0]["HRG"] == "VB01Z"
        assert _mapped_copies() == before + 1
    assert _mapped_copies() == before
    with pytest.raises(ValueError, match="closed"):
        grouper.group(EM)
    grouper.close()  # a second close does nothing
    for _ in range(3):
        with pytest.raises(tarrow.PrepareError):
            tarrow.Grouper(tmp_path)
    assert _mapped_copies() == before
    collected = tarrow.Grouper(refdata)
    del collected
    assert _mapped_copies() == before
    # The copies a Grouper prepares for its releases, and those compare_frames prepares, go too.
    frame = pd.DataFrame({"Id": ["1"], "Arrival": ["20240101"], "Age": ["45"], "AEPatGroup": ["10"],
                          "Invest": ["05"], "Treat": ["01"]})
    with tarrow.Grouper(refdata) as grouper:
        releases = [{"From": "20230401", "To": "20240331", "Refdata": os.path.abspath(refdata)}]
        grouper.group_frame(frame, "EM", keep="Arrival", releases=releases, release_date="Arrival")
        assert _mapped_copies() == before + 2
    tarrow.compare_frames(frame, refdata, refdata, "EM", keep="Arrival")
    assert _mapped_copies() == before


def test_invalid_utf8_is_refused_naming_the_request(grouper):
    bad = json.dumps(EM).encode().replace(b'"Id": "a"', b'"Id": "a\xffb"')
    assert b"\xff" in bad
    with pytest.raises(ValueError, match="is not valid UTF-8 \\(byte 34\\)"):
        grouper.group(bad)
    with pytest.raises(ValueError, match="not valid Unicode"):
        grouper.group('{"Group":"EM","Spell":{"Id":"\ud800"}}')



def test_two_groupers_keep_their_own_reference_sets(refdata, tmp_path, tool):
    # A second set that groups EM differently: its trigger table loses every row.
    plain, other = tmp_path / "plain", tmp_path / "other"
    subprocess.run([tool, "unpack", refdata, plain], check=True, capture_output=True)
    triggers = plain / "TriggerAndRulesToHrg.csv"
    lines = triggers.read_text().splitlines(keepends=True)
    triggers.write_text("".join(line for line in lines if "VB01Z" not in line))
    subprocess.run([tool, "pack", plain, other], check=True, capture_output=True)
    first = tarrow.Grouper(refdata)
    before = first.group(EM)
    second = tarrow.Grouper(other)
    assert second.group(EM) != before
    assert first.group(EM) == before


def test_many_threads_get_the_single_threaded_answers(grouper, examples):
    lines = []
    for name in sorted(os.listdir(examples)):
        if name.endswith(".jsonl"):
            with open(os.path.join(examples, name)) as file:
                lines += [line for line in file if line.strip()]
    expected = [grouper.group(line) for line in lines]
    results = [None] * 8

    def run(slot):
        results[slot] = [grouper.group(line) for line in lines * 5]

    threads = [threading.Thread(target=run, args=(slot,)) for slot in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(result == expected * 5 for result in results)


def test_explain_is_the_answer_with_its_traces(grouper):
    explained = grouper.explain(EM)

    def without_traces(value):
        if isinstance(value, dict):
            return {key: without_traces(item) for key, item in value.items() if key != "Trace"}
        if isinstance(value, list):
            return [without_traces(item) for item in value]
        return value

    assert "Trace" in explained["Episodes"][0]
    assert without_traces(explained) == grouper.group(EM)
