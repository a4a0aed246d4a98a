"""The rows of a region's lists as RWG functions.

A row (columns 3 to 6) names its plus triangle with that triangle's free
vertex, and its minus triangle with its free vertex. Its RWG function, as
seen from the row's region, is

    f(r) = +l / (2 A+) (r - v+)  on the plus triangle,
    f(r) = -l / (2 A-) (r - v-)  on the minus triangle,

with l the length of the edge (nodes in columns 1 and 2), so that the
current l f . m flows out of the plus triangle across the edge, and
div f = +-l / A. Column 8 is the global unknown that the row belongs to.
"""

import numpy as np
from kestrom import GLOBAL_INDEX, NODE_1, NODE_2, TRI_MINUS, TRI_PLUS, VERTEX_MINUS, VERTEX_PLUS


class Functions:
    """RWG functions of some rows, as their halves: half h lies on triangle
    tri[h] (0-based) with free vertex vertex[h] and f = coef[h] (r - vertex[h]).
    Halves 0..n-1 are the plus halves of rows 0..n-1, halves n..2n-1 their
    minus halves. unknown: each row's global unknown, counted from 0."""

    def __init__(self, rows, geometry):
        rows = np.asarray(rows)
        self.count = len(rows)
        self.unknown = rows[:, GLOBAL_INDEX].astype(np.int64) - 1
        length = np.linalg.norm(geometry.node(rows[:, NODE_2]) - geometry.node(rows[:, NODE_1]),
                                axis=1)
        plus = rows[:, TRI_PLUS].astype(np.int64) - 1
        minus = rows[:, TRI_MINUS].astype(np.int64) - 1
        self.tri = np.concatenate([plus, minus])
        self.vertex = np.concatenate([geometry.node(rows[:, VERTEX_PLUS]),
                                      geometry.node(rows[:, VERTEX_MINUS])])
        self.coef = np.concatenate([length / (2 * geometry.areas[plus]),
                                    -length / (2 * geometry.areas[minus])])
        self.row = np.concatenate([np.arange(self.count)] * 2)

    def values(self, geometry, rule):
        """f at the quadrature points of both halves, times the weights
        (area included): (2n, q, 3), and the points (2n, q, 3)."""
        from .quadrature import points
        at = points(geometry.vertices[self.tri], rule)
        w = geometry.areas[self.tri][:, None] * rule[1][None, :]
        f = self.coef[:, None, None] * (at - self.vertex[:, None, :])
        return f * w[:, :, None], at
