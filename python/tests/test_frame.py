"""group_frame against `tarrow group --csv`, and the frame's error cases."""

import csv
import glob
import io
import json
import os
import subprocess

import pandas as pd
import pytest

import tarrow

MODES = {"acc": "ACC", "apc": "APC", "apc-spell": "APC", "em": "EM", "nac": "NAC",
         "ncc": "NCC", "nrd": "NRD", "pcc": "PCC"}


def error_text(errors):
    """The CSV tool's rendering of an Errors list."""
    parts = []
    for error in errors:
        if "Field" not in error:
            parts.append(error["Message"])
            continue
        text = ("spell " if error["Record"] == "spell" else "") + error["Field"]
        if error.get("Index"):
            text += f"[{error['Index']}]"
        text += ": " + error["Message"]
        if error.get("Value"):
            text += f" '{error['Value']}'"
        parts.append(text)
    return " | ".join(parts)


def as_csv_rows(frame):
    rows = [list(frame.columns)]
    for record in frame.itertuples(index=False):
        row = []
        for name, value in zip(frame.columns, record):
            if name == "Errors":
                row.append(error_text(value))
            elif isinstance(value, bool):
                row.append("true" if value else "false")
            elif isinstance(value, list):
                row.append(";".join(value))
            else:
                row.append("" if value is None else value)
        rows.append(row)
    return rows


@pytest.mark.parametrize("path", sorted(glob.glob(os.path.join(os.path.dirname(__file__), "..", "..",
                                                               "examples", "*.csv"))))
def test_every_example_matches_the_csv_tool(path, grouper, refdata, tool):
    mode = MODES[os.path.basename(path)[:-4]]
    done = subprocess.run([tool, "group", "--refdata", refdata, "--mode", mode, "--csv", path,
                           "--spell-key", "SpellId", "--quiet", "--allow-failures"],
                          capture_output=True, text=True, check=True)
    expected = list(csv.reader(io.StringIO(done.stdout)))
    frame = pd.read_csv(path, dtype=str, keep_default_na=False)
    assert as_csv_rows(grouper.group_frame(frame, mode, spell_key="SpellId")) == expected


def test_rows_without_a_key_are_requests_and_keep_passes_columns_through(grouper):
    frame = pd.DataFrame({"Id": ["1", "2"], "Age": [45, 51], "AEPatGroup": ["10", "60"],
                          "Invest_1": ["05", None], "Invest_2": ["", "01"], "Treat": [["01"], "05;99"],
                          "Ward": ["A", "B"]}, index=[10, 20])
    out = grouper.group_frame(frame, "EM", keep=["Ward"])
    assert list(out.index) == [10, 20]
    assert list(out.columns) == ["Id", "HRG", "Success", "Spell_Success", "Errors", "Ward"]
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
    assert [e["Record"] for e in out["Errors"][1]][-1] == "episode"
    assert out["Errors"][1][-1]["Value"] == "NOTACODE"


@pytest.mark.parametrize("frame, mode, options, message", [
    (pd.DataFrame({"Id": ["1"]}), "EMX", {}, "unknown mode 'EMX'"),
    (pd.DataFrame({"Id": ["1"], "AEPatGroup": ["10"]}), "EM", {}, "no column 'Age'"),
    (pd.DataFrame({"S": ["a", "b", "a"], "Id": ["1", "1", "1"], "Age": ["4"] * 3, "AEPatGroup": ["10"] * 3}),
     "EM", {"spell_key": "S"}, "spell 'a' are not adjacent"),
    (pd.DataFrame({"Id": ["1"], "AEPatGroup": ["10"]}), "EM", {"spell_key": "S"}, "spell key column 'S'"),
    (pd.DataFrame({"Id": ["1"], "AEPatGroup": ["10"]}), "EM", {"keep": ["Ward"]}, "kept column 'Ward'"),
    (pd.DataFrame({"Id": ["1"], "AEPatGroup": ["10"], "Invest": ["01"], "Invest_1": ["05"]}), "EM", {},
     "'Invest' is given both whole and numbered"),
])
def test_bad_input_names_the_column_or_row(grouper, frame, mode, options, message):
    with pytest.raises(ValueError, match=message.replace("(", r"\(").replace("[", r"\[")):
        grouper.group_frame(frame, mode, **options)


def test_an_empty_frame_gives_an_empty_frame_with_the_columns(grouper):
    out = grouper.group_frame(pd.DataFrame({"Id": [], "Age": []}, dtype=str), "EM")
    assert len(out) == 0 and list(out.columns) == ["Id", "HRG", "Success", "Spell_Success", "Errors"]


def test_the_compiled_and_the_python_paths_agree(grouper, monkeypatch):
    from tarrow import _grouper
    if _grouper._native is None:
        pytest.skip("the package was installed without its compiled part")
    frame = pd.DataFrame({
        "Spell": ["a", "a", "b", "c", "c"],
        "Id": ["1", "2", None, "1", "2"],
        "Age": [45.0, float("nan"), 51, "60", "x\"y\\z\n"],
        "AEPatGroup": ["10", "60", pd.NA, "", "10"],
        "Invest": [["05", " 01 "], "05; 01;", None, ("99",), float("nan")],
        "Treat_2": ["01", "", None, "05", "06"],
        "Treat_1": ["", "05", "01", None, "é"],
        "Note": ["kept", 1, 2.5, None, "z"],
    }, index=list("vwxyz"))
    compiled = grouper.group_frame(frame, "EM", spell_key="Spell", keep=["Note"])
    monkeypatch.setenv("TARROW_PURE_PYTHON", "1")
    pure = grouper.group_frame(frame, "EM", spell_key="Spell", keep=["Note"])
    pd.testing.assert_frame_equal(compiled, pure)
