from typing import Any

class RunError(RuntimeError):
    rank: int

def enumerate(comm: Any, path: str, start: int, source_id: int, inactive: list[int],
              metal: list[str], mesh_size: float, triangle_rank: list[int],
              part_files: bool) -> dict[str, Any]: ...
