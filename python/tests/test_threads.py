"""Passes run with the GIL released; separate region sets over the same
arrays run at the same time."""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import kestrom
from conftest import band_mesh, random_mesh


def test_other_threads_run_during_a_long_pass():
    tris, table = band_mesh(2_000_000)
    inside = {}

    def long_pass():
        inside["from"] = time.monotonic()
        inside["result"] = kestrom.enumerate(tris, table, regions=[1, 2])
        inside["to"] = time.monotonic()

    worker = threading.Thread(target=long_pass)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.monotonic())
        time.sleep(0.001)
    worker.join()
    assert inside["result"].basis_total == table.shape[0]
    # Away from the call's Python parts at either end, this thread kept running.
    margin = 0.2 * (inside["to"] - inside["from"])
    during = [t for t in ticks if inside["from"] + margin < t < inside["to"] - margin]
    assert len(during) >= 5, (len(during), inside["to"] - inside["from"])


@pytest.mark.filterwarnings("ignore::kestrom.MeshWarning")
def test_separate_region_sets_over_the_same_arrays_at_once():
    tris, table = random_mesh(7, triangles=2000, edges=20000)
    tris.flags.writeable = table.flags.writeable = False
    jobs = [dict(start=100 * i, source_id=i, edge_order=np.roll(np.arange(1, 20001), i))
            for i in range(8)]
    alone = [kestrom.enumerate(tris, table, **job).basis for job in jobs]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda job: kestrom.enumerate(tris, table, **job).basis, jobs))
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(a, b)
