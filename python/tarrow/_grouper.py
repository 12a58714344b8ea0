"""`Grouper`: one prepared private copy of the plug-in, grouping requests and data frames."""

import gc
import json
import os
import warnings

from . import _frame, _plugin
from ._refdata import ReferenceSet

try:
    from . import _native
except ImportError as error:  # pragma: no cover - the package is always built with its binding
    raise ImportError("tarrow: the compiled binding tarrow._native is missing; install the package "
                      "(pip install --no-build-isolation python/) rather than running it from the source tree") from error


class PrepareError(RuntimeError):
    """The plug-in could not prepare with the reference set; the message gives
    the reasons from its preparation report."""

    def __init__(self, message, report=None):
        super().__init__(message)
        self.report = report


def _reasons(report):
    """Readable reasons of a failed preparation: the report's Problems as the plug-in states them."""
    reasons = []
    for problem in report.get("Problems", []):
        if isinstance(problem, dict):
            where = problem.get("File") or problem.get("Path") or problem.get("Kind", "")
            path = problem.get("Path")
            text = f"{where}: {problem.get('Reason', '')}"
            if path and path != where:
                text += f" ({path})"
            reasons.append(text)
    return reasons


class Grouper:
    """The plug-in prepared with one reference set.

    Every Grouper loads a private copy of the plug-in, so that two Groupers in
    one process, prepared with different reference sets, never group against
    each other's tables. Its methods may be called from several threads at once.
    `close()` (or leaving a `with` block, or the Grouper being collected)
    unloads that copy; a Grouper whose preparation fails leaves nothing loaded.
    """

    def __init__(self, refdata, key=None, plugin=None):
        """Prepares a private copy of the plug-in with `refdata`, a reference directory or a
        `ReferenceSet`; `key` is the pass phrase (default: the one a ReferenceSet carries, else
        $TARROW_REFDATA_KEY, else the build's), handed to the plug-in directly, never through the environment; `plugin`
        the library's path (default: $TARROW_PLUGIN, else the one installed with this
        package or built beside it)."""
        self._plugin = None
        if isinstance(refdata, ReferenceSet):
            # A set that carries its pass phrase opens with it unless `key` is given.
            if key is None:
                key = refdata.key
            refdata = refdata.directory()
        self.refdata = os.fspath(refdata)
        if not os.path.isdir(self.refdata):
            raise PrepareError(f"tarrow: {self.refdata} is not a directory")
        self._plugin_path = _plugin.find_plugin(plugin)
        self._releases = {}  # Groupers of the releases of group_frame(releases=...), by directory
        loaded = _native.Plugin(self._plugin_path)
        try:
            # The plug-in appends each file name to the directory as it is given.
            prepared = loaded.prepare(os.path.join(self.refdata, ""), key)
            if not prepared:
                report = json.loads(loaded.report())
                reasons = _reasons(report) or ["the plug-in gave no reason"]
                raise PrepareError(f"tarrow: preparation with {self.refdata} failed: " + "; ".join(reasons), report)
        except BaseException:
            loaded.close()
            raise
        self._plugin = loaded
        self._schema = None

    # --- lifetime ----------------------------------------------------------
    def close(self):
        """Unloads this Grouper's copy of the plug-in (and those of its releases); later calls
        raise ValueError."""
        for release in self._releases.values():
            release.close()
        if self._plugin is not None:
            self._plugin.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        plugin = getattr(self, "_plugin", None)
        if plugin is not None:
            plugin.close()

    def _live(self):
        if self._plugin is None or self._plugin.closed:
            raise ValueError("tarrow: this Grouper is closed")
        return self._plugin

    # --- single requests -------------------------------------------------
    def group(self, request):
        """Groups one request (a dict, or its JSON as str or bytes); returns the answer as a dict.

        Bytes must be UTF-8: a request that is not raises ValueError naming the request and the
        place of its first invalid byte, before the plug-in sees it."""
        return _decode(self._live().process(_encode(request)))

    def group_many(self, requests):
        """Groups each request in turn; yields the answers in order."""
        plugin = self._live()
        for request in requests:
            yield _decode(plugin.process(_encode(request)))

    def explain(self, request):
        """The answer of `group` with the trace of every step (when the plug-in offers it)."""
        return _decode(self._live().explain(_encode(request)))

    def schema(self):
        """The plug-in's schema document, as a dict."""
        if self._schema is None:
            self._schema = json.loads(self._live().schema())
        return self._schema

    def report(self):
        """The report of this Grouper's preparation, as a dict."""
        return json.loads(self._live().report())

    def modes(self):
        """The names of the modes the plug-in offers."""
        return [mode["Name"] for mode in self.schema()["SpellEpisode"]["Modes"]]

    # --- data frames -------------------------------------------------------
    def group_frame(self, df, mode, spell_key=None, keep=(), releases=None, release_date=None):
        """Groups a DataFrame of episodes (or days) and returns one output row per input row,
        with the input's index.

        The columns follow the rules of `tarrow group --csv`, applied by the same code: the mode
        (in any letter case), its input fields by name, a code array either as numbered columns
        (Diagnosis_1, Diagnosis_2, ...) or as one column of ";"-separated codes (or of lists).
        Numbered columns with a gap, a column within two edits of a field name ("did you mean")
        and a missing required field raise ValueError; other unknown columns are ignored with a
        warning. Rows that share `spell_key`, one after another, form one request and the key
        becomes the spell Id; a blank or missing key makes a row a spell of its own (with one
        warning). Without it each row is a request. `keep` names columns (a name or a list) to
        copy to the output. Datetime columns are sent as YYYYMMDD.

        The output's columns are the tool's: Id and the key column, the kept columns, the mode's
        episode output fields, its spell output fields prefixed "Spell_" (for modes that show
        them), Success, Spell_Success (booleans) and Errors (the tool's text, "" when none).
        Arrays are lists; counts and days (EpiDur, Spell_EpiCount, ...) are nullable integers.
        `frame.attrs["counts"]` holds the records grouped, with no HRG and failed;
        `to_tool_csv(frame)` writes the tool's CSV.

        `frame.attrs["records"]` holds what each record's answer said, which `summary` reads.

        With `releases` (a releases file's path, or a list of its entries) each spell is grouped
        with the release covering the date in the column `release_date` of its first row, and a
        last column "Release" names it (see `tarrow group --releases`).
        """
        if releases is not None:
            from ._releases import group_by_release
            return group_by_release(self, df, mode, spell_key, keep, releases, release_date)
        return self._group_frame(df, mode, spell_key, keep)

    def _group_frame(self, df, mode, spell_key, keep, releases=(), choice=(), date_column="", stacklevel=3):
        """group_frame; with `releases` (Groupers), each spell grouped by releases[choice[its first
        row]], or answered as outside every release (naming `date_column`) where that is negative."""
        if isinstance(keep, str):
            keep = (keep,)
        plugin = self._live()
        columns = [str(column) for column in df.columns]
        schema_mode = self._mode_schema(mode)
        values = _frame.input_values(df, _frame.code_columns(columns, schema_mode) if schema_mode else set())
        # The answers become millions of small objects, none of them in a
        # cycle: the cyclic collector would walk the heap again and again.
        collecting = gc.isenabled()
        gc.disable()
        try:
            grouped = _native.group_frame(plugin, mode, columns, values, "" if spell_key is None else str(spell_key),
                                          [str(name) for name in keep], _frame.MISSING, "frame",
                                          [release._live() for release in releases], list(choice), date_column)
            for warning in grouped["warnings"]:
                warnings.warn("tarrow: " + warning, stacklevel=stacklevel)
            return _frame.output_frame(df, grouped)
        finally:
            if collecting:
                gc.enable()

    def summary(self, frame, mode, spell_key=None):
        """The run summary of `frame`, an output of `group_frame` for `mode`, with the figures
        and layout of `tarrow group --summary-json`. It reads what the answers said from
        `frame.attrs["records"]`, so the frame's rows must be those group_frame returned
        (ValueError otherwise); `spell_key` is not needed, the records know their rows."""
        from ._summary import run_summary
        return run_summary(frame, mode)

    def _mode_schema(self, mode):
        for entry in self.schema()["SpellEpisode"]["Modes"]:
            if entry["Name"].upper() == str(mode).upper():
                return entry
        return None


def outcome(answer):
    """"grouped", "no HRG" or "failed": what every host counts an answer (a dict or its JSON) as.
    Grouped: no errors and an HRG outside chapter U; no HRG: no errors but an HRG of chapter U,
    or none; failed: errors."""
    if isinstance(answer, dict):
        answer = json.dumps(answer)
    if isinstance(answer, bytes):
        answer = answer.decode("utf-8")
    return _native.outcome(answer)


def _encode(request):
    if isinstance(request, bytes):
        try:
            request.decode("utf-8")
        except UnicodeDecodeError as error:
            raise ValueError(f"tarrow: the request {request[:60]!r} is not valid UTF-8 (byte {error.start})") from None
        return request
    if isinstance(request, str):
        try:
            return request.encode("utf-8")
        except UnicodeEncodeError as error:
            raise ValueError(f"tarrow: the request {request[:60]!r} holds text that is not valid Unicode") from None
    if isinstance(request, dict):
        try:
            return json.dumps(request, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError("tarrow: the request holds text that is not valid Unicode") from None
    raise TypeError(f"tarrow: a request is a dict, str or bytes, not {type(request).__name__}")


def _decode(answer):
    return json.loads(answer.decode("utf-8"))
