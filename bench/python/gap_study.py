#!/usr/bin/env python3
"""How far apart the global numbers on one triangle are, in several orders.

    PYTHONPATH=BUILD/python python3 bench/python/gap_study.py [--spectral-up-to N] MESH...

For the bundled models and each MESH: the mean, median and 90th percentile
of |g - h| over every pair of distinct global numbers g, h on one triangle
(all regions together), with the passes taking the edges

  table      in the edge table's order (1..E),
  hilbert    along the Hilbert curve through the edges' midpoints (--order hilbert),
  triangles  triangle by triangle along the Hilbert curve through the
             triangles' centroids, each triangle's edges not met before
             together, by number;

and two figures an order is measured against:

  spectral   the unknowns ranked by the graph's second Laplacian
             eigenvector (the usual heuristic for the least sum of gaps):
             an arrangement of the numbers, not an edge order, so no more
             than a figure of what a good arrangement reaches (models of
             at most --spectral-up-to unknowns);
  bound      a lower bound on the mean over every arrangement of the
             numbers: lambda_2 (N^2 - 1) / 6 over the number of pairs, with
             lambda_2 the second eigenvalue of the graph's Laplacian (the
             graph whose edges are the pairs).
"""

import argparse
import glob
import os
import warnings

import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as sla

import kestrom

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def triangle_pairs(result):
    """The pairs (g, h), g < h, of distinct global numbers on one triangle,
    a pair once for each triangle that holds it."""
    incidence = result.incidence().values()
    triangle = np.concatenate([np.repeat(np.arange(len(i.offsets) - 1), np.diff(i.offsets))
                               for i in incidence])
    number = np.concatenate([i.numbers for i in incidence]).astype(np.int64)
    key = np.unique(triangle * (1 << 32) + number)
    triangle, number = key >> 32, key & ((1 << 32) - 1)
    starts = np.searchsorted(triangle, np.arange(triangle.max() + 2))
    counts = np.diff(starts)
    pairs = []
    for k in range(2, counts.max() + 1):
        chosen = np.nonzero(counts == k)[0]
        if len(chosen):
            block = number[starts[chosen][:, None] + np.arange(k)]
            i, j = np.triu_indices(k, 1)
            pairs.append(np.stack([block[:, i].ravel(), block[:, j].ravel()], axis=1))
    return np.concatenate(pairs)


def statistics(gaps):
    return gaps.mean(), np.median(gaps), np.percentile(gaps, 90)


def point_order(points):
    """Indices of points along the Hilbert curve of the edge order: each
    point stands as an edge whose two ends are the point itself."""
    count = len(points)
    nodes = np.column_stack([np.arange(1, count + 1), points])
    edges = np.zeros((count, 7), dtype=np.int32)
    edges[:, 0] = 2
    edges[:, 1] = edges[:, 2] = np.arange(1, count + 1)
    return kestrom.hilbert_order(edges, nodes) - 1


def triangle_walk_order(model):
    """The edges triangle by triangle along the Hilbert curve through the
    triangles' centroids, each edge where its first triangle comes."""
    tags, xyz = model.nodes[:, 0].astype(np.int64), model.nodes[:, 1:4]
    at = np.searchsorted(tags, model.triangle_nodes)
    centroids = xyz[at].mean(axis=1)
    rank = np.empty(len(centroids), dtype=np.int64)
    rank[point_order(centroids)] = np.arange(len(centroids))
    edges = model.edges
    tri_edge = []
    for k in range(1, (edges.shape[1] - 3) // 2 + 1):
        has = edges[:, 0] >= k
        e = np.nonzero(has)[0]
        tri_edge.append(np.stack([rank[edges[e, 2 * k + 1] - 1], e], axis=1))
    tri_edge = np.concatenate(tri_edge)
    tri_edge = tri_edge[np.lexsort((tri_edge[:, 1], tri_edge[:, 0]))]
    _, first = np.unique(tri_edge[:, 1], return_index=True)
    return (tri_edge[np.sort(first), 1] + 1).astype(np.int32)


def laplacian(pairs, count):
    g, h = pairs[:, 0], pairs[:, 1]
    a = sp.coo_matrix((np.ones(len(g)), (g, h)), shape=(count, count)).tocsr()
    a = a + a.T
    return sp.diags(np.asarray(a.sum(axis=1)).ravel()) - a


def spectral(pairs, count):
    """lambda_2 and the Fiedler vector, by shift-invert just below 0."""
    values, vectors = sla.eigsh(laplacian(pairs, count).tocsc(), k=2, sigma=-1e-6, which="LM")
    order = np.argsort(values)
    return values[order[1]], vectors[:, order[1]]


def study(path, spectral_up_to):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        model = kestrom.prepare(path)
    orders = {"table": None, "hilbert": kestrom.hilbert_order(model.edges, model.nodes),
              "triangles": triangle_walk_order(model)}
    rows = {}
    pairs = None
    for name, order in orders.items():
        model.edge_order = order
        result = model.enumerate()
        pairs = triangle_pairs(result)
        rows[name] = statistics(np.abs(pairs[:, 1] - pairs[:, 0]))
    # The graph of the last order, numbered from 0.
    start = result.start
    count = result.basis_total - start
    zero_based = pairs - start - 1
    bound = None
    if count <= spectral_up_to:
        value, vector = spectral(zero_based, count)
        place = np.empty(count, dtype=np.int64)
        place[np.argsort(vector)] = np.arange(count)
        rows["spectral"] = statistics(np.abs(place[zero_based[:, 1]] - place[zero_based[:, 0]]))
        bound = value * (count * count - 1) / 6 / len(pairs)
    return model.triangles.shape[0], count, len(pairs), rows, bound


def grid_figures(n):
    """Mean gap over the edges of the n x n grid: row order, Hilbert curve."""
    i, j = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    cells = (i * n + j).ravel()
    across = np.concatenate([np.stack([cells[:-n], cells[n:]], axis=1),
                             np.stack([(i[:, :-1] * n + j[:, :-1]).ravel(), (i[:, 1:] * n + j[:, 1:]).ravel()],
                                      axis=1)])
    points = np.column_stack([i.ravel(), j.ravel(), np.zeros(n * n)]).astype(np.float64)
    place = np.empty(n * n, dtype=np.int64)
    place[point_order(points)] = np.arange(n * n)
    rows = np.abs(across[:, 1] - across[:, 0]).mean()
    hilbert = np.abs(place[across[:, 1]] - place[across[:, 0]]).mean()
    return rows, hilbert, (4 - np.sqrt(2)) / 3 * n ** 3 / (2 * n * (n - 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spectral-up-to", type=int, default=1_000_000)
    parser.add_argument("meshes", nargs="*")
    args = parser.parse_args()
    print("| model | triangles | unknowns N | order | mean | median | 90% | mean / sqrt N |")
    print("|---|---|---|---|---|---|---|---|")
    models = sorted(glob.glob(os.path.join(ROOT, "examples", "models", "*.msh")))
    for path in models + args.meshes:
        triangles, count, pairs, rows, bound = study(path, args.spectral_up_to)
        name = os.path.basename(path)
        for order, (mean, median, p90) in rows.items():
            print(f"| {name} | {triangles:,} | {count:,} | {order} | {mean:,.1f} | {median:,.0f} | "
                  f"{p90:,.0f} | {mean / np.sqrt(count):.2f} |")
        if bound is not None:
            print(f"| {name} | | | bound | {bound:,.2f} | | | {bound / np.sqrt(count):.3f} |")
    print("\n| grid | rows: mean / n | Hilbert: mean / n | least possible: mean / n |")
    print("|---|---|---|---|")
    for n in (64, 256, 1024):
        rows, hilbert, least = grid_figures(n)
        print(f"| {n} x {n} | {rows / n:.3f} | {hilbert / n:.3f} | {least / n:.3f} |")


if __name__ == "__main__":
    main()
