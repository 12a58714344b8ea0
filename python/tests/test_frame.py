"""group_frame against `tarrow group --csv`, and the frame's error cases."""

import glob
import os
import subprocess

import pandas as pd
import pytest

import tarrow

MODES = {"acc": "ACC", "apc": "APC", "apc-spell": "APC", "em": "EM", "nac": "NAC",
         "ncc": "NCC", "nrd": "NRD", "pcc": "PCC"}


@pytest.mark.parametrize("path", sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "..",
                                                               "examples", "*.csv"))))
def test_every_example_matches_the_csv_tool(path, grouper, refdata, tool):
    mode = MODES[os.path.basename(path)[:-4]]
    done = subprocess.run([tool, "group", "--refdata", refdata, "--mode", mode, "--csv", path,
                           "--spell-key", "SpellId", "--quiet", "--allow-failures"],
                          capture_output=True, text=True, check=True)
    frame = pd.read_csv(path, dtype=str, keep_default_na=False)
    assert tarrow.to_tool_csv(grouper.group_frame(frame, mode, spell_key="SpellId")) == done.stdout


def test_rows_without_a_key_are_requests_and_keep_passes_columns_through(grouper):
    frame = pd.DataFrame({"Id": ["1", "2"], "Age": [45, 51], "AEPatGroup": ["10", "60"],
                          "Invest_1": ["05", None], "Invest_2": ["", "01"], "Treat": [["01"], "05;99"],
                          "Ward": ["A", "B"]}, index=[10, 20])
    out = grouper.group_frame(frame, "EM", keep="Ward")
    assert list(out.index) == [10, 20]
    assert list(out.columns) == ["Id", "Ward", "HRG", "Success", "Spell_Success", "Errors"]
    assert list(out["Ward"]) == ["A", "B"]
    by_json = [grouper.group({"Group": "EM", "Spell": {"Id": "1", "Episodes": [
                   {"Id": "1", "Age": "45", "AEPatGroup": "10", "Invest": ["05"], "Treat": ["01"]}]}}),
               grouper.group({"Group": "EM", "Spell": {"Id": "2", "Episodes": [
                   {"Id": "2", "Age": "51", "AEPatGroup": "60", "Invest": ["", "01"], "Treat": ["05", "99"]}]}})]
    assert list(out["HRG"]) == [answer["Episodes"][0]["HRG"] for answer in by_json]
    assert list(out["Spell_Success"]) == [answer["Success"] for answer in by_json]


def test_spell_outputs_and_errors_of_an_apc_spell(grouper):
    episode = {"Age": "67", "SEX": "2", "CLASSPAT": "1", "ADMISORC": "19", "ADMIMETH": "21", "DISDEST": "19",
               "DISMETH": "1", "EpiDur": "4", "MAINSPEF": "300", "TRETSPEF": "300", "NEOCARE": "8"}
    frame = pd.DataFrame([dict(episode, Spell="s1", Id="1", Diagnosis="J181;I10X"),
                          dict(episode, Spell="s1", Id="2", Diagnosis="NOTACODE")])
    out = grouper.group_frame(frame, "APC", spell_key="Spell")
    answer = grouper.group({"Group": "APC", "Spell": {"Id": "s1", "Episodes": [
        dict(episode, Id="1", Diagnosis=["J181", "I10X"]), dict(episode, Id="2", Diagnosis=["NOTACODE"])]}})
    assert list(out["Spell_HRG"]) == [answer["HRG"]] * 2
    assert list(out["HRG"]) == [e.get("HRG") for e in answer["Episodes"]]
    assert out["Errors"][1].endswith("Diagnosis[0]: is invalid 'NOTACODE'"), out["Errors"][1]
    # Counts and days are nullable integers, arrays lists, flags booleans.
    assert str(out["Spell_EpiCount"].dtype) == "Int64" and list(out["Spell_EpiCount"]) == [2, 2]
    assert str(out["EpiDur"].dtype) == "Int64"
    assert all(isinstance(value, list) for value in out["UnbundledHRG"])
    assert out["Success"].dtype == bool


@pytest.mark.parametrize("frame, mode, options, message", [
    (pd.DataFrame({"Id": ["1"]}), "EMX", {}, "unknown mode 'EMX' (the plug-in offers"),
    (pd.DataFrame({"Id": ["1"], "AEPatGroup": ["10"]}), "EM", {}, "no column for the fields that mode EM requires: Age"),
    (pd.DataFrame({"Id": ["1"], "Age": ["4"]}), "EM", {"spell_key": "S"}, "the spell key column S is not in the header"),
    (pd.DataFrame({"Id": ["1"], "Age": ["4"]}), "EM", {"keep": ["Ward"]}, "the column Ward given to --keep"),
    (pd.DataFrame({"Id": ["1"], "Age": ["4"], "Invest": ["01"], "Invest_1": ["05"]}), "EM", {},
     "code arrays given both as one column and as numbered columns: Invest"),
])
def test_bad_input_names_the_column_or_row(grouper, frame, mode, options, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace("[", r"\[")):
        grouper.group_frame(frame, mode, **options)


def test_an_empty_frame_gives_the_columns_and_types_of_a_full_one(grouper, examples):
    frame = pd.read_csv(os.path.join(examples, "apc-spell.csv"), dtype=str, keep_default_na=False)
    full = grouper.group_frame(frame, "APC", spell_key="SpellId")
    empty = grouper.group_frame(frame.iloc[:0], "APC", spell_key="SpellId")
    assert len(empty) == 0 and list(empty.columns) == list(full.columns)
    assert dict(empty.dtypes) == dict(full.dtypes)


def test_dates_numbers_and_kept_columns(grouper):
    frame = pd.DataFrame({"Id": ["1", "2"], "ACC_CCUF": ["01", "02"], "BCSD": ["2", "1"], "CCL2D": ["1", "2"],
                          "CCL3D": ["4", "0"],
                          "CC_Start_Date": pd.to_datetime(["2024-02-26", "2023-12-30"]),
                          "CC_Discharge_Date": pd.to_datetime(["2024-03-01", "2024-01-01"])})
    as_text = frame.assign(CC_Start_Date=["20240226", "20231230"], CC_Discharge_Date=["20240301", "20240101"])
    pd.testing.assert_frame_equal(grouper.group_frame(frame, "acc"), grouper.group_frame(as_text, "ACC"))
    codes = pd.DataFrame({"Id": ["1"], "Age": ["45"], "AEPatGroup": ["10"], "Invest": [5]})
    with pytest.warns(UserWarning, match="code column Invest .* leading zeros may be lost"):
        grouper.group_frame(codes, "EM")
    out = grouper.group_frame(frame, "ACC")
    assert out.attrs["counts"] == {"records": 2, "grouped": 2, "no HRG": 0, "failed": 0}
    assert str(out["Calc_CC_Days"].dtype) == "Int64"
