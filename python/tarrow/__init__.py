"""Tarrow, the casemix grouper, from Python.

    import pandas as pd
    import tarrow

    grouper = tarrow.Grouper("build/refdata")
    answer = grouper.group({"Group": "EM", "Spell": {"Id": "a", "Episodes": [...]}})
    out = grouper.group_frame(pd.read_csv("extract.csv", dtype=str), "APC", spell_key="SpellId")

`tarrow.dask.group_frame` groups a Dask DataFrame on a cluster.
"""

from ._compare import compare_frames
from ._grouper import Grouper, PrepareError
from ._plugin import find_plugin
from ._refdata import ReferenceSet

__all__ = ["Grouper", "PrepareError", "ReferenceSet", "compare_frames", "find_plugin"]
__version__ = "1.1.0"
