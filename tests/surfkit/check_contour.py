#!/usr/bin/python3
"""Usage: check_contour.py SRF.bin CTR.dxb CTR.dxf INTERVAL [BASE] [--json]

Checks the contours that contour drew against the surface, independently:
- the DXB drawing: each contour a new-layer item then 3D lines, each
  starting where the last ended, all at one height base + k interval, on
  CONTOUR or (k a multiple of 5) CONTOUR_INDEX;
- the DXF drawing, read with ezdxf (audit clean): the same contours as
  polylines with their elevation, closed ones closed; GDAL's DXF driver
  (ogrinfo) reads one feature per contour;
- every vertex lies on a surface edge (within 1e-9 of the surface's size)
  whose linear interpolation there is the contour's height (within 1e-9);
- every piece joins two edges of one triangle, and no triangle holds two
  pieces of one level: so no two contours cross, and none crosses an edge
  of the surface (breaklines included) but at its vertices;
- the total length matches matplotlib's tricontour on the same triangles
  and levels within 0.1 %.
Exit 1 on any fault, printing the first ones.
"""

import json
import struct
import sys

import numpy as np
from scipy.spatial import cKDTree

import srfread

SENTINEL = b"AutoCAD DXB 1.0\r\n\x1a\x00\x87\x01\x00"


def read_contours_dxb(path):
    data = open(path, "rb").read()
    assert data[:22] == SENTINEL, "DXB header"
    pos, out, layer = 22, [], None
    while True:
        code = data[pos]
        pos += 1
        if code == 0:
            break
        if code == 129:
            end = data.index(b"\0", pos)
            layer = data[pos:end].decode()
            pos = end + 1
            out.append([layer, []])
        elif code == 21:
            v = struct.unpack_from("<6d", data, pos)
            pos += 48
            out[-1][1].append(v)
        else:
            raise ValueError("unexpected DXB item %d at %d" % (code, pos - 1))
    assert pos == len(data), "bytes after the end item"
    return [(layer, np.array(v)) for layer, v in out]


def main(argv):
    flags = [a for a in argv if a.startswith("--")]
    args = [a for a in argv if not a.startswith("--")]
    srf, dxb, dxf, interval = args[0], args[1], args[2], float(args[3])
    base = float(args[4]) if len(args) > 4 else 0.0
    xyz, tri, nbr, _ = srfread.read_surface(srf)
    faults = []
    used = np.unique(tri)
    size = max(np.ptp(xyz[used, 0]), np.ptp(xyz[used, 1]))
    tol_xy = 1e-9 * max(size, 1.0)

    # The DXB contours.
    conts = []
    for layer, lines in read_contours_dxb(dxb):
        if len(lines) == 0:
            faults.append("a layer item without lines")
            continue
        z = lines[0, 2]
        if not (np.all(lines[:, 2] == z) and np.all(lines[:, 5] == z)):
            faults.append("contour at %r with other heights" % z)
        if not np.array_equal(lines[1:, :3], lines[:-1, 3:]):
            faults.append("contour at %r whose lines do not chain" % z)
        k = round((z - base) / interval)
        if abs(base + k * interval - z) > 1e-9 * max(1.0, abs(z)):
            faults.append("contour at %r is no level" % z)
        want = "CONTOUR_INDEX" if k % 5 == 0 else "CONTOUR"
        if layer != want:
            faults.append("contour at %r on layer %s, not %s" % (z, layer, want))
        pts = np.vstack([lines[:, :2], lines[-1:, 3:5]])
        closed = len(pts) >= 4 and np.array_equal(pts[0], pts[-1])
        conts.append(dict(z=z, k=k, closed=closed, pts=pts[:-1] if closed else pts))

    # The DXF drawing with ezdxf.
    import ezdxf
    doc = ezdxf.readfile(dxf)
    aud = doc.audit()
    if aud.has_errors:
        faults.append("ezdxf audit: %d errors" % len(aud.errors))
    polys = [e for e in doc.modelspace() if e.dxftype() == "POLYLINE"]
    if len(polys) != len(conts):
        faults.append("DXF holds %d polylines, DXB %d contours" % (len(polys), len(conts)))
    for e, c in zip(polys, conts):
        v = np.array([tuple(p.dxf.location) for p in e.vertices])
        if e.dxf.layer != ("CONTOUR_INDEX" if c["k"] % 5 == 0 else "CONTOUR") or bool(e.is_closed) != c["closed"] \
                or abs(e.dxf.elevation[2] - c["z"]) > 1e-6 or len(v) != len(c["pts"]) \
                or np.abs(v[:, :2] - c["pts"]).max() > 1e-6 or np.abs(v[:, 2] - c["z"]).max() > 1e-6:
            faults.append("DXF polyline differs from DXB contour at %r" % c["z"])
            break
    # GDAL's own DXF driver opens it too: one feature per contour.
    import shutil
    import subprocess
    if shutil.which("ogrinfo"):
        r = subprocess.run(["ogrinfo", "-ro", "-so", "-al", dxf], capture_output=True, text=True)
        if r.returncode != 0 or "Feature Count: %d\n" % len(conts) not in r.stdout:
            faults.append("GDAL's DXF driver on %s: exit %d, %s" % (dxf, r.returncode,
                          (r.stdout + r.stderr).strip()[-200:]))

    # Vertices on edges at their height; pieces inside one triangle each.
    edges = np.vstack([np.column_stack([tri[:, k], tri[:, (k + 1) % 3]]) for k in range(3)])
    edge_tri = np.concatenate([np.arange(len(tri))] * 3)
    a, b = edges[:, 0], edges[:, 1]
    zlo, zhi = np.minimum(xyz[a, 2], xyz[b, 2]), np.maximum(xyz[a, 2], xyz[b, 2])
    worst_xy = worst_z = 0.0
    total = 0.0
    by_level = {}
    for c in conts:
        by_level.setdefault(c["k"], []).append(c)
    pieces_seen = 0
    for k, cs in by_level.items():
        L = base + k * interval
        m = (zlo <= L) & (zhi >= L) & (zlo < zhi)
        ea, eb, et = a[m], b[m], edge_tri[m]
        pa, pb = xyz[ea], xyz[eb]
        f = (L - pa[:, 2]) / (pb[:, 2] - pa[:, 2])
        cross = pa[:, :2] + f[:, None] * (pb[:, :2] - pa[:, :2])
        tree = cKDTree(cross)
        for c in cs:
            p = c["pts"]
            seg = np.vstack([p, p[:1]]) if c["closed"] else p
            total += np.hypot(*np.diff(seg, axis=0).T).sum()
            # Candidate edges near each vertex; keep those the vertex lies on.
            idx = tree.query_ball_point(p, r=4 * tol_xy)
            on = []
            for r in range(len(p)):
                best = None
                for j in idx[r]:
                    A, B = pa[j], pb[j]
                    ab = B[:2] - A[:2]
                    t = np.dot(p[r] - A[:2], ab) / np.dot(ab, ab)
                    t = min(max(t, 0.0), 1.0)
                    dist = np.hypot(*(A[:2] + t * ab - p[r]))
                    if dist <= tol_xy:
                        worst_xy = max(worst_xy, dist)
                        worst_z = max(worst_z, abs(A[2] + t * (B[2] - A[2]) - L))
                        best = (best or set()) | {int(et[j])}
                if best is None:
                    faults.append("vertex (%.6f, %.6f) of level %r lies on no edge at that height" % (p[r][0], p[r][1], L))
                    break
                on.append(best)
            if len(on) != len(p):
                continue
            # Each piece: its two ends on edges of one triangle.
            tris_of = on
            n = len(p)
            for r in range(n if c["closed"] else n - 1):
                if not (tris_of[r] & tris_of[(r + 1) % n]):
                    faults.append("piece at level %r from (%.6f, %.6f) spans no single triangle" % (L, *p[r]))
                    break
                pieces_seen += 1
    if worst_z > 1e-9:
        faults.append("a vertex lies %.3g off its level" % worst_z)

    # matplotlib's tricontour on the same triangles and levels.
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.tri as mtri
    zs = xyz[used, 2]
    ks = np.arange(np.floor((zs.min() - base) / interval) - 1, np.floor((zs.max() - base) / interval) + 2)
    levels = base + ks * interval
    levels = levels[(levels > zs.min()) & (levels <= zs.max())]
    ref = 0.0
    if len(levels):
        t = mtri.Triangulation(xyz[:, 0], xyz[:, 1], tri)
        cs = plt.tricontour(t, xyz[:, 2], levels=levels)
        for segs in cs.allsegs:
            for s in segs:
                ref += np.hypot(*np.diff(s, axis=0).T).sum()
    rel = abs(total - ref) / ref if ref > 0 else (0.0 if total == 0 else 1.0)
    if rel > 1e-3:
        faults.append("total length %.3f, tricontour %.3f (%.4f %%)" % (total, ref, 100 * rel))
    out = dict(contours=len(conts), closed=sum(c["closed"] for c in conts), levels=len(by_level),
               vertices=int(sum(len(c["pts"]) for c in conts)), pieces_checked=pieces_seen,
               worst_vertex_off_edge=worst_xy, worst_vertex_off_level=worst_z, length=total,
               tricontour_length=ref, length_rel_diff=rel, faults=faults[:10])
    if "--json" in flags:
        print(json.dumps(out))
    else:
        for kk, v in out.items():
            print("%s: %s" % (kk, v))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
