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

IntArray = npt.NDArray[np.int32]
Warned = Dict[str, List[int]]

class RegionSet:
    def __init__(self, regions: Iterable[int], start: int = ...) -> None: ...
    @property
    def regions(self) -> List[int]: ...
    @property
    def basis_total(self) -> int: ...
    @basis_total.setter
    def basis_total(self, total: int) -> None: ...
    @property
    def region_seq(self) -> IntArray: ...
    def count_1(self, region: int) -> int: ...
    def count_2(self, region: int) -> int: ...
    def list_1(self, region: int) -> Optional[IntArray]: ...
    def list_2(self, region: int) -> Optional[IntArray]: ...
    def allocate(self) -> None: ...
    def attach(self, region: int, *, list_1: Optional[npt.ArrayLike] = ...,
               list_2: Optional[npt.ArrayLike] = ...) -> None: ...
    def reset_counts(self, regions: Optional[Iterable[int]] = ...) -> None: ...
    def __getstate__(self) -> Tuple[Any, ...]: ...
    def __setstate__(self, state: Tuple[Any, ...]) -> None: ...

def count(triangles: IntArray, edges: IntArray, region_set: RegionSet,
          edge_order: Optional[IntArray] = ...) -> Warned: ...
def fill(triangles: IntArray, edges: IntArray, region_set: RegionSet, source_id: int,
         edge_order: Optional[IntArray] = ...) -> Warned: ...
def enumerate(triangles: IntArray, edges: IntArray, regions: Optional[Iterable[int]],
              start: int, source_id: int,
              edge_order: Optional[IntArray]) -> Tuple[RegionSet, Warned, Dict[str, int]]: ...
def junction_classes(triangles: IntArray, edges: IntArray,
                     edge_order: Optional[IntArray] = ...) -> Dict[str, int]: ...
def default_regions(triangles: IntArray) -> List[int]: ...
