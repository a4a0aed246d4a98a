"""The result of kestrom.enumerate."""

from typing import Any, Dict, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _kestrom
from ._kestrom import RegionSet

IntArray = npt.NDArray[np.int32]


class Incidence:
    """One region's triangle incidence, as compressed rows over the triangles.

    Triangle t (from 1) has the entries offsets[t - 1] to offsets[t] - 1:
    rows[i], a row of the region counted over list_1 and then list_2 from 0
    (list_1 row rows[i] + 1, or list_2 row rows[i] - len(list_1) + 1), whose
    half halves[i] (+1 plus, -1 minus) lies on the triangle, and numbers[i],
    that row's global number. Entries of a triangle come in row order.

    offsets  int64 (T + 1,), from 0
    rows     int32, halves int8, numbers int32, each offsets[-1] long
    """

    def __init__(self, offsets: npt.NDArray[np.int64], rows: IntArray,
                 halves: npt.NDArray[np.int8], numbers: IntArray, row_count: int) -> None:
        self.offsets = offsets
        self.rows = rows
        self.halves = halves
        self.numbers = numbers
        self.row_count = row_count

    def matrix(self) -> Any:
        """The same as a scipy.sparse.csr_matrix of shape (T, rows of the
        region): entry (t - 1, row) is the half of that row on triangle t."""
        import scipy.sparse
        shape = (len(self.offsets) - 1, self.row_count)
        return scipy.sparse.csr_matrix((self.halves, self.rows, self.offsets), shape=shape)

    def __repr__(self) -> str:
        return (f"<kestrom.Incidence: {len(self.offsets) - 1} triangles, "
                f"{len(self.rows)} entries over {self.row_count} rows>")


class Result:
    """Every region's lists after one whole protocol.

    basis_total   the last global basis-function number handed out
    lists         {region: (list_1, list_2)}, int32 arrays of shape (count, 11):
                  list_1 the basis functions of the region's electric currents,
                  list_2 those of its magnetic currents; columns EDGE ..
                  REGION_SEQ (help(kestrom) says what each holds); compact rows,
                  after kestrom.enumerate windows of basis
    basis         the (R, 13) array: region, list (1 or 2), then the 11 columns of
                  the row; ordered by region, list and row. After kestrom.enumerate
                  it is the block the filling pass wrote the lists into, so it
                  costs nothing and shares its memory with the lists; lists
                  attached to the region set since are gathered when first asked for
    warnings      {"superfluous_metal": [edges], "redundant_interface": [edges]}
    junctions_by_class  {"single_region": n, "all_interface": n, "mixed": n}, counted
                  during the pass
    region_seq    int32 array of sequence numbers, indexed by region number from 0
    region_set    the RegionSet the passes ran on
    start         basis_total before the passes: the global numbers are
                  start + 1 .. basis_total
    edge_order    the edges in the order both passes took them, or None for
                  1..E

    unknowns(), incidence() and default_numbering() give what a fast solver
    reads beside the lists.
    """

    def __init__(self, region_set: RegionSet, warnings: Dict[str, List[int]],
                 junctions_by_class: Dict[str, int], mesh: Any, start: int = 0,
                 nodes: Optional[npt.ArrayLike] = None) -> None:
        self.region_set = region_set
        self.start = start
        self.edge_order = mesh[2] if mesh is not None and len(mesh) > 2 else None
        self._nodes = nodes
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
        state["_nodes"] = None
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

    def _rows(self) -> IntArray:
        return np.ascontiguousarray(self.basis, dtype=np.int32)

    def unknowns(self, nodes: Optional[npt.ArrayLike] = None) -> npt.NDArray[np.float64]:
        """Each unknown's place: float64 (basis_total - start, 4), row
        g - start - 1 for global number g: the midpoint of its edge (x, y, z)
        and its radius, the largest distance from there to a vertex of its
        triangles. nodes: float64 (N, 4), tag, x, y, z by ascending tag, as
        Model.nodes (the default after Model.enumerate)."""
        if nodes is None:
            nodes = self._nodes
        if nodes is None:
            raise ValueError("unknowns: give the nodes, an (N, 4) array of tag, x, y, z")
        nodes = np.asarray(nodes, dtype=np.float64)
        if nodes.ndim != 2 or nodes.shape[1] != 4:
            raise ValueError(f"unknowns: nodes must be an (N, 4) array, not of shape {nodes.shape}")
        return _kestrom.unknown_places(self._rows(), self.start + 1, self.basis_total,
                                       nodes[:, 0].astype(np.int64), nodes[:, 1:4])

    def incidence(self) -> Dict[int, Incidence]:
        """Every region's triangle incidence: {region: Incidence}, over the
        triangles the passes read."""
        if self._mesh is None:
            raise ValueError("incidence: this result holds no mesh (it was unpickled)")
        regions = sorted(self.lists)
        triangle_count = self._mesh[0].shape[0]
        offsets, rows, halves, numbers = _kestrom.incidence(self._rows(), regions, triangle_count)
        out = {}
        for i, region in enumerate(regions):
            o = offsets[i]
            lo, hi = int(o[0]), int(o[-1])
            list_1, list_2 = self.lists[region]
            out[region] = Incidence(o - lo, rows[lo:hi], halves[lo:hi], numbers[lo:hi],
                                    list_1.shape[0] + list_2.shape[0])
        return out

    def default_numbering(self) -> Tuple[IntArray, IntArray]:
        """The global numbers against those the edges 1..E would have had
        (an edge's numbers depend on its classification alone): to_default,
        whose element g - start - 1 is the default number of g, and
        from_default, whose element d - start - 1 is the number here of
        default number d. Both identities when edge_order was None."""
        if self._mesh is None:
            raise ValueError("default_numbering: this result holds no mesh (it was unpickled)")
        edge_count = self._mesh[1].shape[0]
        to_default, from_default = _kestrom.default_numbering(self._rows(), edge_count,
                                                              self.start + 1, self.basis_total)
        return to_default, from_default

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
