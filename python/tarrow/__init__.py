"""Tarrow, the casemix grouper, from Python.

    import pandas as pd
    import tarrow

    with tarrow.Grouper("build/refdata") as grouper:
        answer = grouper.group({"Group": "EM", "Spell": {"Id": "a", "Episodes": [...]}})
        out = grouper.group_frame(pd.read_csv("extract.csv", dtype=str), "APC", spell_key="SpellId")
        tarrow.to_tool_csv(out, "grouped.csv")

`tarrow.dask.group_frame` groups a Dask DataFrame on a cluster.
"""

from ._compare import compare_frames
from ._frame import to_tool_csv
from ._grouper import Grouper, PrepareError, outcome
from ._plugin import find_plugin
from ._refdata import ReferenceSet

try:
    from ._version import VERSION as __version__
except ImportError:  # the source tree, not installed
    __version__ = "0+unknown"

__all__ = ["Grouper", "PrepareError", "ReferenceSet", "compare_frames", "find_plugin", "outcome", "to_tool_csv"]
