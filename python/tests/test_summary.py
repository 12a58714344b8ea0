"""Grouper.summary, compare_frames and grouping by release date, against the tool's own
summaries of the same extracts."""

import glob
import json
import os
import shutil
import subprocess

import pandas as pd
import pytest

import tarrow

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.csv")))
MODES = {"acc": "ACC", "apc": "APC", "apc-spell": "APC", "em": "EM", "nac": "NAC",
         "ncc": "NCC", "nrd": "NRD", "pcc": "PCC"}


def mode_of(path):
    return MODES[os.path.basename(path)[:-4]]


@pytest.fixture(scope="module")
def changed(tmp_path_factory, tool):
    """The sample set with known changes for EM (the tool's tests make the same set): the pair
    of VB01Z gives VB02Z, the ECG-only pair UZ01Z, and investigation code 03 is invalid."""
    folder = tmp_path_factory.mktemp("changed")
    plain = folder / "plain"
    shutil.copytree(os.path.join(ROOT, "data"), plain)
    triggers = plain / "TriggerAndRulesToHrg.csv"
    text = triggers.read_text()
    for before, after in [("I 05+T 01,TRUE,VB01Z,", "I 05+T 01,TRUE,VB02Z,"),
                          ("I 02+T 99,TRUE,VB08Z,", "I 02+T 99,TRUE,UZ01Z,")]:
        assert before in text
        text = text.replace(before, after)
    triggers.write_text(text)
    lists = plain / "ValidationLists.csv"
    lists.write_text(lists.read_text().replace("\nInvest,03\n", "\n"))
    subprocess.run([tool, "pack", str(plain), str(folder / "set")], check=True, capture_output=True)
    return str(folder / "set")


def tool_json(tool, args):
    return json.loads(subprocess.run([tool] + args, check=True, capture_output=True, text=True).stdout)


def read(path):
    return pd.read_csv(path, dtype=str, keep_default_na=False)


@pytest.mark.parametrize("path", EXAMPLES, ids=os.path.basename)
def test_the_run_summary_equals_the_tools(path, grouper, refdata, tool, tmp_path):
    mode = mode_of(path)
    summary = tmp_path / "summary.json"
    subprocess.run([tool, "group", "--refdata", refdata, "--mode", mode, "--csv", path, "--spell-key", "SpellId",
                    "-q", "--allow-failures", "-o", os.devnull, "--summary-json", str(summary)], check=True)
    out = grouper.group_frame(read(path), mode, spell_key="SpellId")
    assert grouper.summary(out, mode, spell_key="SpellId") == json.loads(summary.read_text())


@pytest.mark.parametrize("path", EXAMPLES, ids=os.path.basename)
def test_the_compare_summary_equals_the_tools(path, refdata, changed, tool):
    mode = mode_of(path)
    result = tarrow.compare_frames(read(path), refdata, changed, mode, spell_key="SpellId")
    expected = tool_json(tool, ["compare", "--old", refdata, "--new", changed, "--mode", mode, path,
                                "--spell-key", "SpellId", "-q", "--json"])
    assert result.summary == expected
    assert (len(result) > 0) == (expected["Unchanged"] < expected["Records"])


def test_changed_rows_carry_both_answers_and_a_set_against_itself_changes_nothing(grouper, refdata, changed, examples):
    frame = read(os.path.join(examples, "em.csv"))
    result = tarrow.compare_frames(frame, refdata, changed, "EM", spell_key="SpellId")
    ct = result[result["SpellId"] == "em-ct-resus"]
    assert ct[["Old_HRG", "New_HRG", "Change"]].values.tolist() == [["VB01Z", "VB02Z", "ChangedCoreHrg"]]
    assert sorted(result["SpellId"]) == ["em-adult-bloods", "em-child-bloods", "em-ct-resus", "em-ecg-only"]
    same = tarrow.compare_frames(frame, grouper, grouper, "EM", spell_key="SpellId")
    assert len(same) == 0 and same.summary["Unchanged"] == same.summary["Records"] == len(frame)


def test_group_frame_by_release_date(grouper, refdata, changed, tool, tmp_path):
    releases = [{"From": "20230401", "To": "20240331", "Refdata": os.path.abspath(refdata), "Name": "2023/24"},
                {"From": "20240401", "To": "20250331", "Refdata": changed, "Name": "2024/25"}]
    frame = pd.DataFrame({"SpellId": ["a", "b", "c", "d"], "Id": "1",
                          "Arrival": ["20240331", "20240401", "20230331", "20230401"], "Age": "45", "AEPatGroup": "10", "Invest": "05", "Treat": "01"}, index=[10, 11, 12, 13])
    out = grouper.group_frame(frame, "EM", spell_key="SpellId", keep=["Arrival"], releases=releases,
                              release_date="Arrival")
    assert list(out.index) == [10, 11, 12, 13]
    assert out["HRG"].tolist() == ["VB01Z", "VB02Z", None, "VB01Z"]
    assert out["Release"].tolist() == ["2023/24", "2024/25", None, "2023/24"]
    assert out.loc[12, "Errors"] == "spell Arrival: is outside every release '20230331'"
    assert out.attrs["counts"] == {"records": 4, "grouped": 3, "no HRG": 0, "failed": 1}
    # The same rows and summary as the tool's, given the same releases as a file.
    (tmp_path / "releases.json").write_text(json.dumps(releases))
    frame.to_csv(tmp_path / "span.csv", index=False)
    subprocess.run([tool, "group", "--releases",
                    str(tmp_path / "releases.json"), "--release-date", "Arrival", "--mode", "EM", "--csv",
                    str(tmp_path / "span.csv"), "--spell-key", "SpellId", "--keep", "Arrival", "-q",
                    "--allow-failures", "-o", str(tmp_path / "out.csv"), "--summary-json",
                    str(tmp_path / "summary.json")], check=True)
    assert tarrow.to_tool_csv(out) == (tmp_path / "out.csv").read_text()
    assert grouper.summary(out, "EM", spell_key="SpellId") == json.loads((tmp_path / "summary.json").read_text())
    with pytest.raises(ValueError, match="both cover 20240331"):
        grouper.group_frame(frame, "EM", spell_key="SpellId", release_date="Arrival",
                            releases=[dict(releases[0]), dict(releases[1], From="20240331")])


def test_the_summary_counts_the_records_grouped_and_only_a_whole_output(grouper, tool, tmp_path):
    # Rows with a blank key are records of their own: the summary counts the records that were
    # grouped, not runs of equal keys.
    frame = pd.DataFrame({"SpellId": ["", "", "s", "s"], "Id": ["1", "2", "3", "4"], "Age": "45",
                          "AEPatGroup": "10", "Invest": ["05", "05", "05", "99"], "Treat": "01"})
    frame.to_csv(tmp_path / "blank.csv", index=False)
    subprocess.run([tool, "group", "--refdata", grouper.refdata, "--mode", "EM", "--csv", str(tmp_path / "blank.csv"),
                    "--spell-key", "SpellId", "-q", "--allow-failures", "-o", os.devnull, "--summary-json",
                    str(tmp_path / "summary.json")], check=True, capture_output=True)
    with pytest.warns(UserWarning, match="blank"):
        out = grouper.group_frame(frame, "EM", spell_key="SpellId")
    summary = grouper.summary(out, "EM")
    assert summary == json.loads((tmp_path / "summary.json").read_text()) and summary["Records"] == 3
    # Copies of the output keep its records; a part of it does not.
    assert grouper.summary(out.copy(), "EM") == summary
    for part in (out.head(2), out.iloc[::-1], pd.DataFrame(out)[["HRG"]].reset_index(drop=True)):
        with pytest.raises(ValueError, match="group_frame"):
            grouper.summary(part, "EM")
    with pytest.raises(ValueError, match="not an output of group_frame"):
        grouper.summary(pd.read_csv(tmp_path / "blank.csv"), "EM")
