"""`Records`: what each record (one request) of a grouped frame said, taken while it was grouped."""


class Records:
    """The records of an output frame of `group_frame`, kept in `frame.attrs["records"]`: for
    each, its first row and number of rows, its outcome ("grouped", "no HRG" or "failed", the
    host core's), its HRGs (the spell's when the mode gives one, else each episode's), its
    errors as (field, message) pairs, its number of episodes in the answer and the release that
    grouped it (None without releases, or outside every release).

    It is never changed once made, so pandas' copies of a frame's attrs share it."""

    def __init__(self, index, found, releases=None):
        self.index = index
        self.first = found["first"]
        self.rows = found["rows"]
        self.outcome = found["outcome"]
        self.episodes = found["episodes"]
        self.hrgs = found["hrgs"]
        self.errors = found["errors"]
        self.release = releases if releases is not None else [None] * len(self.first)

    def __len__(self):
        return len(self.first)

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    @staticmethod
    def of(frame):
        """The records of `frame`; ValueError when it is not an output of group_frame, or its
        rows are no longer those grouped (filtered, sorted or added to)."""
        records = frame.attrs.get("records")
        if not isinstance(records, Records):
            raise ValueError("tarrow: the frame is not an output of group_frame (frame.attrs has no records)")
        if len(records.index) != len(frame.index) or not records.index.equals(frame.index):
            raise ValueError("tarrow: the frame's rows are not those group_frame returned; summarise the whole output")
        return records
