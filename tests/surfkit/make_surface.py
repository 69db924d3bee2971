#!/usr/bin/python3
"""Writes a surface file <id>srf.bin from points, independently of the suite.

Usage: make_surface.py OUT.bin (--pnt PNT.txt | --random N --seed S)
                       [--hole X0 Y0 X1 Y1] [--flag-every K] [--scale F]

The points are triangulated by SciPy's Delaunay; every triangle is made
counter-clockwise, its neighbours are taken from SciPy's (the one across
corner k's opposite edge) and renumbered for the file's edge order (edge k
runs from corner k to corner k + 1). --hole drops the triangles whose
centroid lies in the rectangle, so the surface has a hole with its own
outline. --flag-every K marks every K-th interior edge as a breakline (both
sides). As a module: surface(points_xyz, hole=None) returns (pts, tri, nbr,
flag) numpy arrays and write(path, pts, tri, nbr, flag) writes the file.
"""

import argparse
import struct
import sys

import numpy as np
from scipy.spatial import Delaunay


def read_pnt(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.replace(",", " ").split()
            if len(parts) >= 4:
                rows.append([float(parts[1]), float(parts[2]), float(parts[3])])
    return np.array(rows)


def random_points(n, seed, scale=1.0):
    rng = np.random.default_rng(seed)
    xy = rng.uniform(0.0, 1000.0 * scale, size=(n, 2))
    x, y = xy[:, 0] / scale, xy[:, 1] / scale
    z = 100 + 30 * np.sin(x / 150.0) * np.cos(y / 200.0) + 0.02 * x + 5 * np.sin(x * y / 40000.0)
    return np.column_stack([xy, z])


def surface(pts, hole=None, flag_every=0):
    d = Delaunay(pts[:, :2])
    simp = d.simplices.copy()
    nb = d.neighbors.copy()
    p = pts[:, :2]
    a, b, c = p[simp[:, 0]], p[simp[:, 1]], p[simp[:, 2]]
    cw = ((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])) < 0
    # Swapping corners 1 and 2 swaps the neighbours opposite them.
    simp[cw, 1], simp[cw, 2] = simp[cw, 2].copy(), simp[cw, 1].copy()
    nb[cw, 1], nb[cw, 2] = nb[cw, 2].copy(), nb[cw, 1].copy()
    keep = np.ones(len(simp), dtype=bool)
    if hole is not None:
        cen = p[simp].mean(axis=1)
        x0, y0, x1, y1 = hole
        keep = ~((cen[:, 0] > x0) & (cen[:, 0] < x1) & (cen[:, 1] > y0) & (cen[:, 1] < y1))
    newid = np.full(len(simp), -1, dtype=np.int64)
    newid[keep] = np.arange(keep.sum())
    simp = simp[keep]
    nb = nb[keep]
    # Edge k (corner k to k + 1) lies opposite corner (k + 2) % 3.
    nbr = np.empty_like(nb)
    for k in range(3):
        o = nb[:, (k + 2) % 3]
        nbr[:, k] = np.where(o >= 0, newid[np.maximum(o, 0)], -1)
    flag = np.zeros(nbr.shape, dtype=np.uint8)
    if flag_every > 0:
        count = 0
        for t in range(len(simp)):
            for k in range(3):
                u = nbr[t, k]
                if u > t:
                    count += 1
                    if count % flag_every == 0:
                        flag[t, k] = 1
                        a_, b_ = simp[t, k], simp[t, (k + 1) % 3]
                        for m in range(3):
                            if simp[u, m] == b_ and simp[u, (m + 1) % 3] == a_:
                                flag[u, m] = 1
    return pts, simp.astype(np.int32), nbr.astype(np.int32), flag


def encode(pts, tri, nbr, flag):
    out = bytearray(b"QSRF")
    out += struct.pack("<III", 1, len(pts), len(tri))
    rec = np.zeros(len(pts), dtype=[("x", "<f8"), ("y", "<f8"), ("z", "<f8"), ("k", "u1")])
    rec["x"], rec["y"], rec["z"] = pts[:, 0], pts[:, 1], pts[:, 2]
    out += rec.tobytes()
    trec = np.zeros(len(tri), dtype=[("t", "<i4", 3), ("n", "<i4", 3), ("f", "u1", 3)])
    trec["t"], trec["n"], trec["f"] = tri, nbr, flag
    out += trec.tobytes()
    return bytes(out)


def write(path, pts, tri, nbr, flag):
    with open(path, "wb") as f:
        f.write(encode(pts, tri, nbr, flag))


def main(argv):
    ap = argparse.ArgumentParser(description="surface file from points (SciPy Delaunay)")
    ap.add_argument("out")
    ap.add_argument("--pnt")
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--hole", type=float, nargs=4)
    ap.add_argument("--flag-every", type=int, default=0)
    a = ap.parse_args(argv)
    pts = read_pnt(a.pnt) if a.pnt else random_points(a.random, a.seed, a.scale)
    write(a.out, *surface(pts, a.hole, a.flag_every))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
