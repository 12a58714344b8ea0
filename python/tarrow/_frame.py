"""Data frames in and out of the host core's column conventions (those of `tarrow group --csv`):
the frame's cells become text for the binding, and its columns come back typed."""

import csv
import io
import warnings

import pandas as pd

from ._records import Records

# pandas' missing-value markers, which the binding reads as missing cells.
MISSING = tuple(marker for marker in (getattr(pd, "NA", None), pd.NaT) if marker is not None)

# The request's date format (CCDate, CC_Start_Date, ...).
_DATE_FORMAT = "%Y%m%d"


def input_values(df, code_columns):
    """Each column's values as a list the binding reads: datetimes in the request's date format,
    numbers as their text; a code column of a numeric dtype is warned about, since its leading
    zeros are gone."""
    values = []
    for position in range(df.shape[1]):
        series = df.iloc[:, position]
        name = str(df.columns[position])
        if pd.api.types.is_datetime64_any_dtype(series.dtype):
            series = series.dt.strftime(_DATE_FORMAT).astype(object).where(series.notna(), None)
        elif pd.api.types.is_numeric_dtype(series.dtype) and not pd.api.types.is_bool_dtype(series.dtype):
            if name in code_columns:
                warnings.warn(f"tarrow: the code column {name} is of the numeric type {series.dtype}: leading zeros "
                              f"may be lost; read it as text (dtype=str)", stacklevel=3)
        values.append(series.tolist())
    return values


def code_columns(columns, schema_mode):
    """The frame's columns that hold codes of a code array (Diagnosis, Diagnosis_1, ...)."""
    arrays = {field["Name"] for field in schema_mode.get("InputEpisodeFields", [])
              if field.get("Type") == "stringarray"}
    found = set()
    for column in columns:
        name = str(column)
        base, _, number = name.rpartition("_")
        if name in arrays or (base in arrays and number.isdigit()):
            found.add(name)
    return found


def output_frame(df, grouped):
    """The output frame from the binding's columns: the input's own columns (Id, the key, the
    kept ones) as they were, counts as nullable integers, flags as booleans, the rest text or
    lists, with the same types on an empty frame as on a full one."""
    copied = dict(grouped["input_columns"])
    counts = set(grouped["count_columns"])
    data = {}
    for name, values in zip(grouped["names"], grouped["columns"]):
        if name in copied:
            data[name] = pd.Series(df.iloc[:, copied[name]].array, index=df.index)
        elif name in ("Success", "Spell_Success"):
            data[name] = pd.Series(values.astype(bool), index=df.index)
        elif name in counts:
            data[name] = pd.Series(pd.to_numeric(pd.Series(values, dtype=object), errors="coerce"),
                                   dtype="Int64").set_axis(df.index)
        else:
            data[name] = pd.Series(values, index=df.index, dtype=object, copy=False)
    frame = pd.DataFrame(data, index=df.index, columns=grouped["names"])
    frame.attrs["counts"] = dict(grouped["counts"])
    frame.attrs["records"] = Records(frame.index, grouped["records"])
    return frame


def _cell(value):
    if value is None or value is pd.NA or value is pd.NaT:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (list, tuple)):
        return ";".join(value)
    if isinstance(value, float) and value != value:
        return ""
    return str(value)


def to_tool_csv(frame, path_or_buf=None, delimiter=","):
    """Writes an output frame of group_frame in the layout of `tarrow group --csv`: lists joined
    with ";", flags as true/false, missing values as empty cells, cells quoted only when they
    hold the delimiter, a quote or a line end. Returns the text when no path or buffer is given."""
    out = io.StringIO()
    writer = csv.writer(out, delimiter=delimiter, lineterminator="\n", quoting=csv.QUOTE_MINIMAL)
    special = (delimiter, '"', "\r", "\n")

    def row(cells):
        # csv's minimal quoting would also quote a lone empty cell; the tool never does.
        texts = [_cell(cell) for cell in cells]
        if any(any(mark in text for mark in special) for text in texts):
            writer.writerow(texts)
        else:
            out.write(delimiter.join(texts) + "\n")

    row(frame.columns)
    for record in frame.itertuples(index=False, name=None):
        row(record)
    text = out.getvalue()
    if path_or_buf is None:
        return text
    if hasattr(path_or_buf, "write"):
        path_or_buf.write(text)
    else:
        with open(path_or_buf, "w", encoding="utf-8", newline="") as file:
            file.write(text)
    return None
