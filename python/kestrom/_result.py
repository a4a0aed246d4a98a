"""The result of kestrom.enumerate."""

from typing import Any, Dict, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

from ._kestrom import RegionSet

IntArray = npt.NDArray[np.int32]


class Result:
    """Every region's lists after one whole protocol.

    basis_total   the last global basis-function number handed out
    lists         {region: (list_1, list_2)}, int32 arrays of shape (count, 11):
                  list_1 the basis functions of the region's electric currents,
                  list_2 those of its magnetic currents; columns EDGE ..
                  REGION_SEQ (help(kestrom) says what each holds)
    basis         the (R, 13) array: region, list (1 or 2), then the 11 columns of
                  the row; ordered by region, list and row (built when first asked for)
    warnings      {"superfluous_metal": [edges], "redundant_interface": [edges]}
    junctions_by_class  {"single_region": n, "all_interface": n, "mixed": n}, counted
                  during the pass
    region_seq    int32 array of sequence numbers, indexed by region number from 0
    region_set    the RegionSet the passes ran on
    """

    def __init__(self, region_set: RegionSet, warnings: Dict[str, List[int]],
                 junctions_by_class: Dict[str, int], mesh: Any) -> None:
        self.region_set = region_set
        self.warnings = warnings
        self.junctions_by_class = junctions_by_class
        self.lists: Dict[int, Tuple[IntArray, IntArray]] = {
            r: (_list(region_set, r, 1), _list(region_set, r, 2)) for r in region_set.regions}
        self._mesh = mesh  # the arrays the passes read, as used; not pickled
        self._basis: Optional[IntArray] = None

    def __getstate__(self) -> Dict[str, Any]:
        state = dict(self.__dict__)
        state["_mesh"] = None
        state["_basis"] = None
        return state

    @property
    def regions(self) -> List[int]:
        """The region numbers of the set, ascending."""
        return self.region_set.regions

    @property
    def basis_total(self) -> int:
        return self.region_set.basis_total

    @property
    def region_seq(self) -> IntArray:
        return self.region_set.region_seq

    @property
    def basis(self) -> IntArray:
        """All rows as one (R, 13) array, the program's basis.npy: columns
        BASIS_REGION, BASIS_LIST, then the row's 11 from BASIS_ROW."""
        if self._basis is None:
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

    def __repr__(self) -> str:
        lines = [f"<kestrom.Result: {len(self.lists)} regions, basis_total {self.basis_total}",
                 "  region    list_1    list_2"]
        for region, (list_1, list_2) in self.lists.items():
            lines.append(f"  {region:>6}  {list_1.shape[0]:>8}  {list_2.shape[0]:>8}")
        return "\n".join(lines) + ">"


def _list(region_set: RegionSet, region: int, number: int) -> IntArray:
    rows = region_set.list_1(region) if number == 1 else region_set.list_2(region)
    assert rows is not None  # a whole protocol sizes every list
    return rows
