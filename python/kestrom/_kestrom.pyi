# Types of the extension module _kestrom, which the package kestrom wraps.
from typing import Any, Dict, Final, Iterable, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

version: Final[str]
max_region_number: Final[int]

EDGE: Final[int]
NODE_1: Final[int]
NODE_2: Final[int]
TRI_PLUS: Final[int]
VERTEX_PLUS: Final[int]
TRI_MINUS: Final[int]
VERTEX_MINUS: Final[int]
LOCAL_INDEX: Final[int]
GLOBAL_INDEX: Final[int]
SOURCE_ID: Final[int]
REGION_SEQ: Final[int]
BASIS_ROW_COLUMNS: Final[int]
FACE_METAL: Final[int]
FACE_INTERFACE: Final[int]
FACE_METAL_QUIET: Final[int]
TRI_COUNT: Final[int]
FIRST_TRIANGLE: Final[int]
SURFACE_TAG: Final[int]
REGION_A: Final[int]
REGION_B: Final[int]
FACE_KIND: Final[int]
ACTIVE_A: Final[int]
ACTIVE_B: Final[int]

_IntArray = npt.NDArray[np.int32]
_Warned = Dict[str, List[int]]

class RegionSet:
    def __init__(self, regions: Iterable[int], start: int = ...) -> None: ...
    @property
    def regions(self) -> List[int]: ...
    @property
    def basis_total(self) -> int: ...
    @basis_total.setter
    def basis_total(self, total: int) -> None: ...
    @property
    def region_seq(self) -> _IntArray: ...
    def count_1(self, region: int) -> int: ...
    def count_2(self, region: int) -> int: ...
    def list_1(self, region: int) -> Optional[_IntArray]: ...
    def list_2(self, region: int) -> Optional[_IntArray]: ...
    def allocate(self) -> None: ...
    def attach(self, region: int, *, list_1: Optional[npt.ArrayLike] = ...,
               list_2: Optional[npt.ArrayLike] = ...) -> None: ...
    def reset_counts(self, regions: Optional[Iterable[int]] = ...) -> None: ...
    def __getstate__(self) -> Tuple[Any, ...]: ...
    def __setstate__(self, state: Tuple[Any, ...]) -> None: ...

def count(triangles: _IntArray, edges: _IntArray, region_set: RegionSet,
          edge_order: Optional[_IntArray] = ...) -> _Warned: ...
def fill(triangles: _IntArray, edges: _IntArray, region_set: RegionSet, source_id: int,
         edge_order: Optional[_IntArray] = ...) -> _Warned: ...
def enumerate(triangles: _IntArray, edges: _IntArray, regions: Optional[Iterable[int]],
              start: int, source_id: int,
              edge_order: Optional[_IntArray]) -> Tuple[RegionSet, _Warned, Dict[str, int]]: ...
def junction_classes(triangles: _IntArray, edges: _IntArray,
                     edge_order: Optional[_IntArray] = ...) -> Dict[str, int]: ...
def odd_values(triangles: _IntArray, shown: int) -> Dict[str, Tuple[int, List[int]]]: ...
def default_regions(triangles: _IntArray) -> List[int]: ...
