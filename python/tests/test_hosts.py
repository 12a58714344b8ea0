"""One table of cases fed to the tool (`tarrow group --csv`) and to Python (`group_frame`): both
hosts must give the same output, the same refusal and the same warnings, since both apply the
host core's rules."""

import re
import subprocess
import warnings

import pandas as pd
import pytest

import tarrow

EM_ROW = "45,10"
APC = ("Id,Age,SEX,CLASSPAT,ADMISORC,ADMIMETH,DISDEST,DISMETH,EpiDur,MAINSPEF,TRETSPEF,NEOCARE",
       "67,2,1,19,21,19,1,4,300,300,8")

CASES = [
    # (name, mode, csv text, spell key, kept columns)
    ("numbered and list codes, mode in any case", "em",
     "Id,Age,AEPatGroup,Invest_1,Invest_2,Treat\n1,45,10,05,01,01;05\n2,51,60,02,,\n", None, ()),
    ("a misspelt column", "EM", "Id,Age,AEPatGroup,Invset\n1,45,10,05\n", None, ()),
    ("a misspelt numbered column", "APC",
     f"{APC[0]},Diagnsis_1,Diagnosis_2\n1,{APC[1]},K359,J181\n", None, ()),
    ("a gap in a numbered family", "APC", f"{APC[0]},Diagnosis_2\n1,{APC[1]},K359\n", None, ()),
    ("a missing required column", "EM", "Id,AEPatGroup,Invest\n1,10,05\n", None, ()),
    ("blank spell keys", "EM",
     "SpellId,Id,Age,AEPatGroup,Invest\n,1,45,10,05\n,2,45,10,05\ns1,3,45,10,05\ns1,4,45,10,05\n,5,45,10,05\n",
     "SpellId", ()),
    ("a key that comes back", "EM",
     "SpellId,Id,Age,AEPatGroup,Invest\ns1,1,45,10,05\ns2,1,45,10,05\ns1,2,45,10,05\n", "SpellId", ()),
    ("unknown columns, one of them kept", "EM",
     "Id,Age,AEPatGroup,Invest,Ward,Note\n1,45,10,05,W1,n\n", None, ("Note",)),
    ("errors and no HRG", "EM", "Id,Age,AEPatGroup,Invest,Treat\n1,abc,10,05,\n2,40,10,04,07\n", None, ()),
]


def located(note):
    """A note without its place: the tool names a file's line, Python a frame's row number."""
    return re.sub(r"^TABLE:\d+:", "TABLE:N:", note)


def run_tool(tool, refdata, path, mode, key, keep):
    args = [tool, "group", "--refdata", refdata, "--mode", mode, "--csv", path, "--allow-failures"]
    if key:
        args += ["--spell-key", key]
    if keep:
        args += ["--keep", ",".join(keep)]
    done = subprocess.run(args, capture_output=True, text=True)
    notes = [line.split(": ", 1)[1] for line in done.stderr.splitlines()
             if line.startswith("tarrow") and path in line]
    return done.returncode, done.stdout, [note.replace(path, "TABLE") for note in notes]


def run_python(grouper, path, mode, key, keep):
    frame = pd.read_csv(path, dtype=str)  # blank cells become NaN, as pandas reads them
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            out = grouper.group_frame(frame, mode, spell_key=key, keep=keep)
        except ValueError as error:
            return 2, "", [str(error).removeprefix("tarrow: ").replace("frame", "TABLE", 1)]
    notes = [str(w.message).removeprefix("tarrow: ").replace("frame", "TABLE", 1) for w in caught]
    return 0, tarrow.to_tool_csv(out), notes


@pytest.mark.parametrize("name, mode, text, key, keep", CASES, ids=[case[0] for case in CASES])
def test_the_tool_and_python_agree(name, mode, text, key, keep, grouper, refdata, tool, tmp_path):
    path = str(tmp_path / "table.csv")
    with open(path, "w") as file:
        file.write(text)
    status, output, notes = run_tool(tool, refdata, path, mode, key, keep)
    py_status, py_output, py_notes = run_python(grouper, path, mode, key, keep)
    assert (0 if status in (0, 1) else status) == py_status, (notes, py_notes)
    assert py_output == output
    assert sorted(map(located, py_notes)) == sorted(map(located, notes))
    if status == 2:
        assert len(notes) == 1 and not output, "a refused table gives one message and nothing else"
