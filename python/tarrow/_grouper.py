"""`Grouper`: one prepared plug-in, grouping requests and data frames."""

import gc
import json
import os
import threading

import pandas as pd

from . import _plugin
from ._refdata import ReferenceSet
from ._frame import FrameLayout, frame_answers, frame_columns, frame_requests, frame_spans, native_frame

try:
    from . import _native
except ImportError:  # the package was installed without its compiled part
    _native = None

# pandas' missing-value markers, which the compiled path reads as missing cells.
_MISSING = tuple(marker for marker in (getattr(pd, "NA", None), pd.NaT) if marker is not None)

_KEY_VARIABLE = "TARROW_REFDATA_KEY"
# The plug-in reads its pass phrase from the environment while it prepares;
# this lock keeps two preparations from seeing each other's key.
_environment_lock = threading.Lock()


class PrepareError(RuntimeError):
    """The plug-in could not prepare with the reference set; the message gives
    the reasons from its preparation report."""

    def __init__(self, message, report=None):
        super().__init__(message)
        self.report = report


def _reasons(report):
    """Readable reasons of a failed preparation, from its report."""
    reasons = []
    for file in report.get("Files", []):
        name = file.get("Name", "?")
        if file.get("Opened") is False:
            reasons.append(f"{name}: not opened" + (f" ({file['Failure']})" if file.get("Failure") else ""))
        elif file.get("Failure"):
            reasons.append(f"{name}: {file['Failure']}")
        ended = file.get("EndedEarly")
        if isinstance(ended, dict):
            reasons.append(f"{name}: ended early at record {ended.get('Record')}, line {ended.get('Line')}")
    missing = report.get("MissingList")
    if isinstance(missing, dict):
        reasons.append(f"rule {missing.get('Rule')} names list {missing.get('List')}, which is missing "
                       f"(line {missing.get('Line')})")
    for mode in report.get("Modes", []):
        if isinstance(mode, dict) and mode.get("Prepared") is False:
            lack = mode.get("Missing") or {}
            reasons.append(f"mode {mode.get('Mode')} not prepared: missing {lack.get('Kind', 'entry')} "
                           f"{lack.get('Name', '')}".rstrip())
    files = report.get("Files", [])
    if files and all(f.get("Opened") for f in files) and not any(f.get("RowsLoaded") for f in files):
        reasons.insert(0, "no table yielded a record: the pass phrase is probably wrong")
    return reasons


class Grouper:
    """The plug-in prepared with one reference set.

    Every Grouper loads a private copy of the plug-in, so that two Groupers in
    one process, prepared with different reference sets, never group against
    each other's tables. Its methods may be called from several threads at once.
    """

    def __init__(self, refdata, key=None, plugin=None):
        """Prepares a private copy of the plug-in with `refdata`, a reference directory or a
        `ReferenceSet`; `key` is the pass phrase (default: $TARROW_REFDATA_KEY, else the
        build's); `plugin` the library's path (default: $TARROW_PLUGIN, else the one
        installed with this package or built beside it)."""
        if isinstance(refdata, ReferenceSet):
            refdata = refdata.directory()
        self.refdata = os.fspath(refdata)
        if not os.path.isdir(self.refdata):
            raise PrepareError(f"tarrow: {self.refdata} is not a directory")
        self._library = _plugin.Library(_plugin.find_plugin(plugin))
        # The plug-in appends each file name to the directory as it is given.
        directory = os.path.join(self.refdata, "")
        with _environment_lock:
            saved = os.environ.get(_KEY_VARIABLE)
            try:
                if key is not None:
                    os.environ[_KEY_VARIABLE] = key
                prepared = self._library.prepare(directory)
            finally:
                if key is not None:
                    if saved is None:
                        os.environ.pop(_KEY_VARIABLE, None)
                    else:
                        os.environ[_KEY_VARIABLE] = saved
        if not prepared:
            report = self.report()
            reasons = _reasons(report) or ["the plug-in gave no reason"]
            raise PrepareError(f"tarrow: preparation with {self.refdata} failed: " + "; ".join(reasons), report)
        self._schema = None
        self._layouts = {}

    # --- single requests -------------------------------------------------
    def group(self, request):
        """Groups one request (a dict, or its JSON as str or bytes); returns the answer as a dict."""
        return json.loads(self._library.process(_encode(request)))

    def group_many(self, requests):
        """Groups each request in turn; yields the answers in order."""
        process = self._library.process
        loads = json.loads
        for request in requests:
            yield loads(process(_encode(request)))

    def explain(self, request):
        """The answer of `group` with the trace of every step (when the plug-in offers it)."""
        return json.loads(self._library.explain(_encode(request)))

    def schema(self):
        """The plug-in's schema document, as a dict."""
        if self._schema is None:
            self._schema = json.loads(self._library.schema())
        return self._schema

    def report(self):
        """The report of this Grouper's preparation, as a dict."""
        return json.loads(self._library.report())

    def modes(self):
        """The names of the modes the plug-in offers."""
        return [mode["Name"] for mode in self.schema()["SpellEpisode"]["Modes"]]

    # --- data frames -------------------------------------------------------
    def group_frame(self, df, mode, spell_key=None, keep=(), releases=None, release_date=None):
        """Groups a DataFrame of episodes (or days) and returns one output row per input row,
        with the input's index.

        Columns follow the CSV conventions of `tarrow group --csv`: the mode's input fields by
        name, a code array either as numbered columns (Diagnosis_1, Diagnosis_2, ...) or as one
        column of ";"-separated codes (or of lists). Rows that share `spell_key`, one after
        another, form one request (the episodes of a spell), and the key value becomes the spell
        Id; without it each row is a request. The output holds Id and the key column, the mode's
        episode output fields, its spell output fields prefixed "Spell_" (for modes that show
        them), Success, Spell_Success, Errors (a list of error dicts, spell errors first), and
        the columns named in `keep`.

        With `releases` (a releases file's path, or a list of its entries) each spell is grouped
        with the release covering the date in the column `release_date` of its first row, and a
        last column "Release" names it (see `tarrow group --releases`).
        """
        if releases is not None:
            from ._releases import group_by_release
            return group_by_release(self, df, mode, spell_key, keep, releases, release_date)
        layout = self._layout(df, mode, spell_key, keep)
        spans, ids = frame_spans(df, layout)
        native = _native is not None and not os.environ.get("TARROW_PURE_PYTHON")
        scalars, arrays = frame_columns(df, layout, native)
        if native:
            outputs = layout.array_outputs
            # The answers become millions of small objects, none of them in a
            # cycle: the cyclic collector would walk the heap again and again.
            collecting = gc.isenabled()
            gc.disable()
            try:
                grouped = _native.group_spells(
                    self._library.process_address, layout.mode, scalars, arrays, ids, spans, _MISSING,
                    [(name, name in outputs) for name in layout.episode_outputs],
                    [(name, name in outputs) for name in layout.spell_outputs])
                return native_frame(df, layout, grouped)
            except UnicodeEncodeError as error:
                raise ValueError("tarrow: the frame holds text that is not valid Unicode") from error
            finally:
                if collecting:
                    gc.enable()
        requests = frame_requests(layout, scalars, arrays, spans, ids)
        process = self._library.process
        return frame_answers(df, layout, spans, [process(request) for request in requests])

    def summary(self, frame, mode, spell_key=None):
        """The run summary of `frame`, an output of `group_frame` for `mode`, with the figures
        and layout of `tarrow group --summary-json`."""
        from ._summary import run_summary
        return run_summary(frame, mode, spell_key)

    def _layout(self, df, mode, spell_key, keep):
        schema = None
        for entry in self.schema()["SpellEpisode"]["Modes"]:
            if entry["Name"] == mode:
                schema = entry
        if schema is None:
            raise ValueError(f"tarrow: unknown mode {mode!r}; the modes are {', '.join(self.modes())}")
        return FrameLayout(df.columns, schema, spell_key, tuple(keep))


def _encode(request):
    if isinstance(request, bytes):
        return request
    if isinstance(request, str):
        return request.encode("utf-8")
    if isinstance(request, dict):
        return json.dumps(request, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    raise TypeError(f"tarrow: a request is a dict, str or bytes, not {type(request).__name__}")
