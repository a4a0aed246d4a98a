"""The result of kestrom.enumerate."""

import numpy as np

from . import _kestrom


class Result:
    """Every region's lists after one whole protocol.

    basis_total   the last global basis-function number handed out
    lists         {region: (list_1, list_2)}, int32 arrays of shape (count, 11)
                  with compact rows; after kestrom.enumerate, windows of basis
    basis         the (R, 13) array: region, list (1 or 2), then the 11 columns of
                  the row; ordered by region, list and row. After kestrom.enumerate
                  it is the block the filling pass wrote the lists into, so it
                  costs nothing and shares its memory with the lists; lists
                  attached to the region set since are gathered when first asked for
    warnings      {"superfluous_metal": [edges], "redundant_interface": [edges]}
    junctions_by_class  {"single_region": n, "all_interface": n, "mixed": n}
    region_seq    int32 array of sequence numbers, indexed by region number from 0
    region_set    the RegionSet the passes ran on
    """

    def __init__(self, region_set, warnings, triangles, edges, edge_order):
        self.region_set = region_set
        self.warnings = warnings
        self.lists = {r: (region_set.list_1(r), region_set.list_2(r)) for r in region_set.regions}
        self._mesh = (triangles, edges, edge_order)
        self._basis = None
        self._junctions = None

    @property
    def regions(self):
        """The region numbers of the set, ascending."""
        return self.region_set.regions

    @property
    def basis_total(self):
        return self.region_set.basis_total

    @property
    def region_seq(self):
        return self.region_set.region_seq

    @property
    def basis(self):
        if self._basis is None:
            # enumerate fills every list in place as a window of the table
            # itself; lists the caller attached since are gathered.
            block = self.region_set._block
            if block is not None:
                self._basis = block
                return block
            blocks = [np.empty((0, 13), dtype=np.int32)]
            for region, pair in self.lists.items():
                for number, rows in enumerate(pair, start=1):
                    block = np.empty((rows.shape[0], 13), dtype=np.int32)
                    block[:, 0] = region
                    block[:, 1] = number
                    block[:, 2:] = rows
                    blocks.append(block)
            self._basis = np.concatenate(blocks)
        return self._basis

    @property
    def junctions_by_class(self):
        """Junction edges of the pass by class, counted from the same arrays
        when first asked for."""
        if self._junctions is None:
            self._junctions = _kestrom.junction_classes(*self._mesh)
        return self._junctions

    def __repr__(self):
        lines = [f"<kestrom.Result: {len(self.lists)} regions, basis_total {self.basis_total}",
                 "  region    list_1    list_2"]
        for region, (list_1, list_2) in self.lists.items():
            lines.append(f"  {region:>6}  {list_1.shape[0]:>8}  {list_2.shape[0]:>8}")
        return "\n".join(lines) + ">"
