#!/usr/bin/python3
"""Usage: make_project.py SAMPLE_DIR DATA_DIR ID [--every K] [--interval DZ]

Lays out a test project for dtmexport from a sample project's files:
  <id>srf.bin  the surface file, from SciPy's Delaunay triangulation of the
               points (every K-th point, default all), corners counter-
               clockwise, neighbours mutual, breakline edges flagged;
  <id>grd.bin, <id>flt.txt, <id>bnd.dta, <id>prj.dta  copied where the
               sample has them;
  <id>ctr.txt  contours of that triangulation from matplotlib's tricontour at
               DZ (default 50) as text for the DXB fixture writer: "L <layer>"
               (before each contour, as contour writes them), then
               "3 x1 y1 z1 x2 y2 z2" a 3D line each; every fifth level on
               CONTOUR_INDEX.
"""
import os
import shutil
import struct
import sys

import numpy as np
from matplotlib.tri import Triangulation
from scipy.spatial import Delaunay


def read_points(path):
    pts = []
    for line in open(path):
        f = line.split()
        if len(f) >= 4:
            pts.append((float(f[1]), float(f[2]), float(f[3])))
    return np.array(pts)


def read_breaklines(path):
    lines = []
    for line in open(path):
        if len(line) < 2:
            continue
        f = line[1:].split()
        if len(f) < 3:
            continue
        if line[0] == "S" or not lines:
            lines.append([])
        lines[-1].append((float(f[0]), float(f[1])))
    return lines


def main(argv):
    every, interval = 1, 50.0
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == "--every":
            every = int(argv[i + 1]); i += 2
        elif argv[i] == "--interval":
            interval = float(argv[i + 1]); i += 2
        else:
            args.append(argv[i]); i += 1
    sample, data, pid = args
    pts = read_points(sample + "/pnt.txt")[::every]
    xy = pts[:, :2]
    dl = Delaunay(xy)
    tri = dl.simplices.copy()
    nbr = dl.neighbors.copy()       # nbr[t][j]: across the edge opposite corner j
    a, b, c = xy[tri[:, 0]], xy[tri[:, 1]], xy[tri[:, 2]]
    cw = ((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1])) < 0
    tri[cw] = tri[cw][:, [0, 2, 1]]
    nbr[cw] = nbr[cw][:, [0, 2, 1]]
    # The edge from corner k to k+1 lies opposite corner k+2.
    across = nbr[:, [2, 0, 1]]

    index = {(round(p[0], 3), round(p[1], 3)): k for k, p in enumerate(xy)}
    brk = set()
    for line in (read_breaklines(sample + "/flt.txt") if os.path.exists(sample + "/flt.txt") else []):
        ids = [index.get((round(x, 3), round(y, 3))) for x, y in line]
        for u, v in zip(ids, ids[1:]):
            if u is not None and v is not None:
                brk.add((min(u, v), max(u, v)))
    flags = np.zeros(tri.shape, dtype=np.uint8)
    for k in range(3):
        u, v = tri[:, k], tri[:, (k + 1) % 3]
        for t in range(len(tri)):
            if (min(u[t], v[t]), max(u[t], v[t])) in brk:
                flags[t, k] = 1

    out = bytearray(b"QSRF" + struct.pack("<III", 1, len(pts), len(tri)))
    for x, y, z in pts:
        out += struct.pack("<dddB", x, y, z, 0)
    for t in range(len(tri)):
        out += struct.pack("<iiiiiiBBB", *tri[t], *across[t], *flags[t])
    open("%s/%ssrf.bin" % (data, pid), "wb").write(out)
    for name in ("grd.bin", "flt.txt", "bnd.dta", "prj.dta"):
        if os.path.exists("%s/%s" % (sample, name)):
            shutil.copy("%s/%s" % (sample, name), "%s/%s%s" % (data, pid, name))

    tr = Triangulation(xy[:, 0], xy[:, 1], tri)
    z = pts[:, 2]
    base = np.ceil(z.min() / interval) * interval
    levels = np.arange(base, z.max(), interval)
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    cs = plt.tricontour(tr, z, levels=levels)
    with open("%s/%sctr.txt" % (data, pid), "w") as f:
        for lev, segs in zip(cs.levels, cs.allsegs):
            want = "CONTOUR_INDEX" if round(lev / interval) % 5 == 0 else "CONTOUR"
            for seg in segs:
                if len(seg) < 2:
                    continue
                f.write("L %s\n" % want)   # as contour writes them: a layer item before each
                for p, q in zip(seg, seg[1:]):
                    f.write("3 %r %r %r %r %r %r\n" % (float(p[0]), float(p[1]), float(lev), float(q[0]), float(q[1]), float(lev)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
