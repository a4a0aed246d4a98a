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


# Another thread rewrites the arrays while the calls run: entries flip to
# values the checks refuse (triangle numbers and triangle counts beyond the
# arrays, regions outside the set) and back, or between two triangle counts
# that are both valid. In a child process, so that a crash is a failure of
# this test and not of the test run.
RACE = r"""
import sys, threading, time
import numpy as np
sys.path.insert(0, sys.argv[1])
import kestrom
from conftest import band_mesh

tris, table = band_mesh(100_000)
expected = kestrom.enumerate(tris, table, regions=[1, 2]).basis
rng = np.random.default_rng(11)
stop = threading.Event()

def flip(array, column, values):
    rows = rng.integers(0, len(array), 256)
    kept = array[rows, column].copy()
    array[rows, column] = values
    array[rows, column] = kept

def refused_values():
    while not stop.is_set():
        flip(table, 3, 1 << 30)
        flip(table, 5, -3)
        flip(table, 0, 1 << 20)
        flip(tris, 1, 1 << 30)
        flip(tris, 2, -1)
        time.sleep(0.001)  # the arrays as they were, most of the time

def valid_counts():
    while not stop.is_set():
        flip(table, 0, 1)

outcomes = {"same": 0, "refused": 0}
mutator = threading.Thread(target=refused_values)
mutator.start()
until = time.monotonic() + 1.5
while time.monotonic() < until:
    try:
        found = kestrom.enumerate(tris, table, regions=[1, 2])
    except ValueError:
        outcomes["refused"] += 1
        continue
    # A copy that passed the checks held no flipped value: the mesh as it was.
    np.testing.assert_array_equal(found.basis, expected)
    outcomes["same"] += 1
stop.set()
mutator.join()
assert outcomes["same"] > 0, outcomes

# Counts that change between count() and fill(): the filling pass either
# finds room for every row it writes or is refused before it writes any.
stop.clear()
mutator = threading.Thread(target=valid_counts)
mutator.start()
until = time.monotonic() + 1.0
while time.monotonic() < until:
    rs = kestrom.RegionSet([1, 2])
    kestrom.count(tris, table, rs)
    rs.allocate()
    try:
        kestrom.fill(tris, table, rs, source_id=1)
    except ValueError as e:
        assert "rows" in str(e), e
        continue
    assert rs.count_1(1) <= len(rs.list_1(1)), (rs.count_1(1), len(rs.list_1(1)))
stop.set()
mutator.join()
print(outcomes)
"""


def test_arrays_rewritten_during_the_calls_never_crash():
    import os
    import subprocess
    import sys

    run = subprocess.run([sys.executable, "-c", RACE, os.path.dirname(__file__)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
