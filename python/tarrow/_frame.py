"""Data frames to requests and answers back to rows, with the column
conventions of `tarrow group --csv`."""

import json
import math

import pandas as pd

_UNUSABLE = "the plug-in could not use the request"


def _split_numbered(name):
    """"Diagnosis_12" -> ("Diagnosis", 12); number 0 when the name is not numbered."""
    base, underscore, digits = name.rpartition("_")
    if not underscore or not base or not digits.isdigit() or not digits.isascii():
        return name, 0
    number = int(digits)
    return (base, number) if number > 0 else (name, 0)


class FrameLayout:
    """How a frame's columns become request fields, and which columns the output carries.

    `fields` lists (name, is_array, parts) in the order the columns first name them, each part
    a (column position, is_list) pair in code order: a list part is one cell of ";"-separated
    codes (or a list), any other part one code.
    """

    def __init__(self, columns, schema, spell_key, keep):
        self.mode = schema["Name"]
        self.columns = [str(column) for column in columns]
        seen = {}
        for position, name in enumerate(self.columns):
            if name in seen:
                raise ValueError(f"tarrow: the column {name!r} appears twice")
            seen[name] = position
        inputs = {field["Name"]: field for field in schema.get("InputEpisodeFields", [])}
        self.episode_outputs = [f["Name"] for f in schema.get("OutputEpisodeFields", [])
                                if f["Name"] not in ("Id", "Errors")]
        self.spell_outputs = [] if schema.get("HideSpellOutput", True) else [
            f["Name"] for f in schema.get("OutputSpellFields", []) if f["Name"] not in ("Id", "Errors")]
        self.array_outputs = {f["Name"] for key in ("OutputEpisodeFields", "OutputSpellFields")
                              for f in schema.get(key, []) if f.get("Type") == "stringarray"}

        self.keep = list(keep)
        for name in self.keep:
            if name not in seen:
                raise ValueError(f"tarrow: the kept column {name!r} is not in the frame")
        self.id_column = seen.get("Id")
        self.key_column = None
        if spell_key is not None:
            if spell_key not in seen:
                raise ValueError(f"tarrow: the spell key column {spell_key!r} is not in the frame")
            self.key_column = seen[spell_key]
        self.key_name = spell_key

        ordered = {}  # field name -> (is_array, [(number, part)])
        for position, name in enumerate(self.columns):
            known = inputs.get(name)
            if position == self.key_column and known is None and name != "Id":
                continue  # the key groups rows; it is sent only when it is an input field
            if known is not None:
                is_array = known.get("Type") == "stringarray"
                ordered.setdefault(name, (is_array, []))[1].append((0, (position, is_array)))
                continue
            base, number = _split_numbered(name)
            array = inputs.get(base) if number else None
            if array is not None and array.get("Type") == "stringarray":
                ordered.setdefault(base, (True, []))[1].append((number, (position, False)))
                continue
            if name in self.keep:
                continue  # the user's own column, passed through and not sent
            ordered.setdefault(name, (False, []))[1].append((0, (position, False)))
        for name, (is_array, parts) in ordered.items():
            numbers = [number for number, _ in parts]
            if is_array and 0 in numbers and len(parts) > 1:
                raise ValueError(f"tarrow: the column {name!r} is given both whole and numbered "
                                 f"({', '.join(self.columns[p[0]] for _, p in parts if p[0] != seen[name])})")
        self.fields = [(name, is_array, [part for _, part in sorted(parts, key=lambda p: p[0])])
                       for name, (is_array, parts) in ordered.items()]

        given = {name for name, _, _ in self.fields}
        for name, field in inputs.items():
            if field.get("required") == "true" and name not in given:
                raise ValueError(f"tarrow: the frame has no column {name!r}, which mode {self.mode} requires")

        self.output_columns = []
        if self.id_column is not None:
            self.output_columns.append("Id")
        if self.key_column is not None and self.key_column != self.id_column:
            self.output_columns.append(self.key_name)
        self.output_columns += self.episode_outputs
        self.output_columns += ["Spell_" + name for name in self.spell_outputs]
        self.output_columns += ["Success", "Spell_Success", "Errors"]
        self.output_columns += [name for name in self.keep if name not in self.output_columns]


def _text(value):
    """A cell as request text, or None for a missing value."""
    if value.__class__ is str:
        return value
    if value is None:
        return None
    if isinstance(value, float):
        if math.isnan(value):
            return None
        # A column of whole numbers with gaps arrives as floats: 45.0 is "45".
        return str(int(value)) if value.is_integer() else repr(value)
    try:
        if pd.isna(value):
            return None
    except (TypeError, ValueError):
        pass
    return str(value)


def _column_texts(series):
    return [_text(value) for value in series.tolist()]


def _codes(value, is_list):
    """The codes of one cell: one code, or the ";"-separated codes (or elements) of a list cell."""
    if isinstance(value, (list, tuple)):
        return [(_text(code) or "").strip(" \t") for code in value]
    text = _text(value)
    if text is None:
        text = ""
    if not is_list:
        return [text.strip(" \t")]
    return [code.strip(" \t") for code in text.split(";")]


def _values(series, native=False):
    """A column's cells as a list, every kind of missing value as None. The compiled path
    knows NaN, None and pandas' own missing markers itself."""
    if not native and series.isna().any():
        series = series.astype(object).where(series.notna(), None)
    return series.tolist()


def frame_spans(df, layout):
    """Each spell's (first row, row count), and each spell's Id (None: the spells carry none)."""
    rows = len(df)
    if layout.key_column is None:
        ids = [_text(v) for v in _values(df.iloc[:, layout.id_column])] if layout.id_column is not None else None
        return [(row, 1) for row in range(rows)], ids
    keys = [_text(v) for v in _values(df.iloc[:, layout.key_column])]
    spans = []
    seen = set()
    start = 0
    for row in range(1, rows + 1):
        if row < rows and keys[row] == keys[start]:
            continue
        if keys[start] in seen:
            raise ValueError(f"tarrow: the rows of spell {keys[start]!r} are not adjacent: "
                             f"it appears again at row {df.index[start]!r}")
        seen.add(keys[start])
        spans.append((start, row - start))
        start = row
    return spans, [keys[start] for start, _ in spans]


def frame_columns(df, layout, native=False):
    """The request fields' columns: (name, values) for scalars, (name, [(values, is_list)]) for arrays."""
    scalars = []
    arrays = []
    for name, is_array, parts in layout.fields:
        if is_array:
            # Array cells stay as they are: a code, a ";"-separated text or a list.
            arrays.append((name, [(_values(df.iloc[:, position], native), is_list) for position, is_list in parts]))
        else:
            scalars.append((name, _values(df.iloc[:, parts[0][0]], native)))
    return scalars, arrays


def frame_requests(layout, scalars, arrays, spans, ids):
    """The JSON request of every spell."""
    scalars = [(name, [_text(value) for value in values]) for name, values in scalars]
    dumps = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
    requests = []
    mode = layout.mode
    for start, count in spans:
        episodes = []
        for row in range(start, start + count):
            episode = {}
            for name, values in scalars:
                text = values[row]
                if text is None or text == "":
                    if name != "Id":
                        continue
                    text = ""
                episode[name] = text
            for name, parts in arrays:
                codes = []
                for values, is_list in parts:
                    codes += _codes(values[row], is_list)
                while codes and not codes[-1]:
                    codes.pop()
                if codes:
                    episode[name] = codes
            episodes.append(episode)
        spell = {}
        if ids is not None:
            spell["Id"] = ids[len(requests)] if ids[len(requests)] is not None else ""
        spell["Episodes"] = episodes
        try:
            requests.append(dumps({"Group": mode, "Spell": spell}).encode("utf-8"))
        except UnicodeEncodeError as error:
            raise ValueError(f"tarrow: spell {spell.get('Id')!r} holds text that is not valid Unicode") from error
    return requests


def _errors(record, section):
    errors = record.get("Errors") if isinstance(record, dict) else None
    if not isinstance(errors, list):
        return []
    return [dict(error, Record=section) for error in errors if isinstance(error, dict)]


def _output_columns(df, layout):
    """The output's columns, the input's own (Id, the key, the kept columns) already filled."""
    rows = len(df)
    out = {name: [None] * rows for name in layout.output_columns}
    if layout.id_column is not None:
        out["Id"] = df.iloc[:, layout.id_column].tolist()
    if layout.key_column is not None and layout.key_column != layout.id_column:
        out[layout.key_name] = df.iloc[:, layout.key_column].tolist()
    for name in layout.keep:
        out[name] = df[name].tolist()
    return out


def _output_frame(df, layout, out):
    frame = pd.DataFrame(out, index=df.index, columns=layout.output_columns)
    # An empty frame's flags would be objects; astype copies every column, so only then.
    if frame["Success"].dtype != bool or frame["Spell_Success"].dtype != bool:
        frame = frame.astype({"Success": bool, "Spell_Success": bool})
    return frame


def native_frame(df, layout, grouped):
    """The output frame from the compiled grouping's columns."""
    out = _output_columns(df, layout)
    episode_columns, spell_columns, success, spell_success, errors = grouped
    for name, values in zip(layout.episode_outputs, episode_columns):
        out[name] = values
    for name, values in zip(layout.spell_outputs, spell_columns):
        out["Spell_" + name] = values
    out["Success"], out["Spell_Success"], out["Errors"] = success, spell_success, errors
    return _output_frame(df, layout, out)


def frame_answers(df, layout, spans, answers):
    """One output row per input row, from each spell's answer."""
    out = _output_columns(df, layout)
    arrays = layout.array_outputs
    episode_columns = [(name, out[name], name in arrays) for name in layout.episode_outputs]
    spell_columns = [(name, out["Spell_" + name], name in arrays) for name in layout.spell_outputs]
    success = out["Success"]
    spell_success = out["Spell_Success"]
    error_lists = out["Errors"]
    loads = json.loads
    for (start, count), answer in zip(spans, answers):
        try:
            response = loads(answer)
        except ValueError:
            response = {}
        episodes = response.get("Episodes") if isinstance(response, dict) else None
        if not isinstance(episodes, list):
            for row in range(start, start + count):
                success[row] = False
                spell_success[row] = False
                error_lists[row] = [{"Message": _UNUSABLE, "Record": "spell"}]
                for _, values, is_array in episode_columns + spell_columns:
                    values[row] = [] if is_array else None
            continue
        spell_ok = response.get("Success") is True
        spell_errors = _errors(response, "spell")
        spell_values = [(values, _value(response, name, is_array)) for name, values, is_array in spell_columns]
        for offset in range(count):
            row = start + offset
            episode = episodes[offset] if offset < len(episodes) and isinstance(episodes[offset], dict) else {}
            for name, values, is_array in episode_columns:
                values[row] = _value(episode, name, is_array)
            for values, value in spell_values:
                values[row] = list(value) if isinstance(value, list) else value
            success[row] = episode.get("Success") is True
            spell_success[row] = spell_ok
            error_lists[row] = spell_errors + _errors(episode, "episode")
    return _output_frame(df, layout, out)


def _value(record, name, is_array):
    value = record.get(name)
    if is_array:
        return [code for code in value if isinstance(code, str)] if isinstance(value, list) else []
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "true" if value else "false"
    return None
