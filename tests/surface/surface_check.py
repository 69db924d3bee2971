#!/usr/bin/python3
"""Checks a surface file against its project, independently of the suite.

    surface_check.py SRF.BIN PNT.TXT [--json]

Reads the surface file with its own reader, then reports: points that are
no survey point (nor flagged as placed on a breakline), the edges that no
constraint blocks and that fail the empty-circle test (exact, with Python
fractions), the 5th percentile of the triangles' smallest angle, and the
same percentile for scipy.spatial.Delaunay of the surface's points.
"""
import json
import math
import struct
import sys
from fractions import Fraction

import numpy as np
from scipy.spatial import Delaunay


def read_surface(path):
    b = open(path, "rb").read()
    assert b[:4] == b"QSRF", "no surface tag"
    ver, P, T = struct.unpack_from("<III", b, 4)
    pts = [struct.unpack_from("<dddB", b, 16 + 25 * i) for i in range(P)]
    base = 16 + 25 * P
    tris = [struct.unpack_from("<iiiiiiBBB", b, base + 27 * t) for t in range(T)]
    assert len(b) == base + 27 * T
    return pts, tris


def survey_xy(path):
    out = set()
    for line in open(path, encoding="latin-1"):
        f = line.replace(",", " ").replace("\t", " ").split()
        if len(f) < 4:
            continue
        try:
            x, y = float(f[1]), float(f[2])
        except ValueError:
            continue
        out.add((x, y))
        out.add((float("%f" % x), float("%f" % y)))
    return out


def incircle(a, b, c, d):
    a, b, c, d = [(Fraction(p[0]), Fraction(p[1])) for p in (a, b, c, d)]
    m = [[p[0] - d[0], p[1] - d[1]] for p in (a, b, c)]
    m = [[r[0], r[1], r[0] * r[0] + r[1] * r[1]] for r in m]
    return (m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2])
            - m[0][1] * (m[1][0] * m[2][2] - m[2][0] * m[1][2])
            + m[0][2] * (m[1][0] * m[2][1] - m[2][0] * m[1][1]))


def incircle_fast(a, b, c, d):
    """Sign by doubles, exact only when close to zero."""
    adx, ady = a[0] - d[0], a[1] - d[1]
    bdx, bdy = b[0] - d[0], b[1] - d[1]
    cdx, cdy = c[0] - d[0], c[1] - d[1]
    al, bl, cl = adx * adx + ady * ady, bdx * bdx + bdy * bdy, cdx * cdx + cdy * cdy
    det = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady)
    perm = (al * (abs(bdx * cdy) + abs(cdx * bdy)) + bl * (abs(cdx * ady) + abs(adx * cdy))
            + cl * (abs(adx * bdy) + abs(bdx * ady)))
    if abs(det) > 1e-12 * perm:
        return det
    return float(incircle(a, b, c, d))


def min_angles(xy, tri):
    a, b, c = xy[tri[:, 0]], xy[tri[:, 1]], xy[tri[:, 2]]
    def ang(p, q, r):
        u, v = q - p, r - p
        cosv = (u * v).sum(1) / np.maximum(np.linalg.norm(u, axis=1) * np.linalg.norm(v, axis=1), 1e-300)
        return np.degrees(np.arccos(np.clip(cosv, -1, 1)))
    return np.minimum(np.minimum(ang(a, b, c), ang(b, c, a)), ang(c, a, b))


def main():
    srf, pnt = sys.argv[1], sys.argv[2]
    pts, tris = read_surface(srf)
    survey = survey_xy(pnt)
    not_survey = sum(1 for p in pts if (p[0], p[1]) not in survey and p[3] != 1)
    placed = sum(1 for p in pts if p[3] == 1)
    bad_circle = 0
    unconstrained = 0
    for t, r in enumerate(tris):
        for k in range(3):
            u, f = r[3 + k], r[6 + k]
            if u < 0 or u < t or f:
                continue
            unconstrained += 1
            a, b = r[k], r[(k + 1) % 3]
            c = r[(k + 2) % 3]
            o = tris[u]
            d = [v for v in o[:3] if v != a and v != b][0]
            if incircle_fast(pts[a], pts[b], pts[c], pts[d]) > 0:
                bad_circle += 1
    xy = np.array([[p[0], p[1]] for p in pts])
    tri = np.array([r[:3] for r in tris])
    ours = min_angles(xy, tri)
    dt = Delaunay(xy)
    theirs = min_angles(xy, dt.simplices)
    # The Delaunay triangles over the surface's own ground (a TIN need not
    # cover the whole hull): those whose centre falls in a surface triangle.
    from matplotlib.tri import Triangulation
    finder = Triangulation(xy[:, 0], xy[:, 1], tri).get_trifinder()
    cen = xy[dt.simplices].mean(axis=1)
    inside = finder(cen[:, 0], cen[:, 1]) >= 0
    theirs_here = min_angles(xy, dt.simplices[inside])
    out = {
        "points": len(pts), "triangles": len(tris), "placed_on_breaklines": placed,
        "not_survey_points": not_survey, "unconstrained_edges": unconstrained,
        "empty_circle_failures": bad_circle,
        "p5_min_angle": float(np.percentile(ours, 5)),
        "p5_min_angle_delaunay": float(np.percentile(theirs, 5)),
        "p5_min_angle_delaunay_same_ground": float(np.percentile(theirs_here, 5)),
        "constrained_edges": sum(1 for t, r in enumerate(tris) for k in range(3) if r[6 + k] and (r[3 + k] < 0 or r[3 + k] > t)),
    }
    if "--json" in sys.argv:
        print(json.dumps(out))
    else:
        for k, v in out.items():
            print("%-24s %s" % (k, v))


if __name__ == "__main__":
    main()
