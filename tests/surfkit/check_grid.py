#!/usr/bin/python3
"""Usage: check_grid.py SRF.bin GRD.bin [--tol 1e-9] [--json]

Checks a grid that gridgen wrote against an independent interpolation of the
same triangles: SciPy's LinearNDInterpolator where the surface's triangles
are exactly SciPy's Delaunay triangulation of its points, else matplotlib's
LinearTriInterpolator on the file's own triangles, and then SciPy's
LinearNDInterpolator too on every node whose SciPy triangle is one of the
surface's (a TIN with breaklines, or one built strip by strip, shares most
of its triangles with the Delaunay one). Every node with data must
agree within the tolerance; every node the reference finds outside the
surface must hold the grid's no-data value, and the other way round, except
nodes within a millionth of a spacing of the surface's outline, where
either answer is right. Exit 1 on any fault, printing the first ones.
"""

import json
import sys

import numpy as np

import srfread


def outline_distance(xyz, tri, nbr, qx, qy):
    """Distance of each query point to the nearest outline edge."""
    segs = []
    for k in range(3):
        m = nbr[:, k] < 0
        a = tri[m, k]
        b = tri[m, (k + 1) % 3]
        segs.append(np.column_stack([xyz[a, :2], xyz[b, :2]]))
    s = np.vstack(segs)
    best = np.full(len(qx), np.inf)
    for chunk in np.array_split(np.arange(len(s)), max(1, len(s) // 256)):
        e = s[chunk]
        ax, ay, bx, by = e[:, 0][None], e[:, 1][None], e[:, 2][None], e[:, 3][None]
        dx, dy = bx - ax, by - ay
        t = ((qx[:, None] - ax) * dx + (qy[:, None] - ay) * dy) / (dx * dx + dy * dy)
        t = np.clip(t, 0, 1)
        d = np.hypot(ax + t * dx - qx[:, None], ay + t * dy - qy[:, None]).min(axis=1)
        best = np.minimum(best, d)
    return best


def reference(xyz, tri, qx, qy):
    """(how, values, shared): values NaN outside the surface; shared marks the
    nodes whose value SciPy's LinearNDInterpolator gave on a triangle that is
    one of the surface's."""
    from scipy.interpolate import LinearNDInterpolator
    from scipy.spatial import Delaunay
    d = Delaunay(xyz[:, :2])
    ours = set(map(tuple, np.sort(tri, axis=1)))
    common = np.array([tuple(s) in ours for s in np.sort(d.simplices, axis=1)])
    if len(d.simplices) == len(tri) and common.all():
        v = LinearNDInterpolator(d, xyz[:, 2])(qx, qy)
        return "scipy LinearNDInterpolator", v, np.isfinite(v)
    import matplotlib.tri as mtri
    t = mtri.Triangulation(xyz[:, 0], xyz[:, 1], tri)
    v = np.ma.filled(mtri.LinearTriInterpolator(t, xyz[:, 2])(qx, qy).astype(float), np.nan)
    q = np.column_stack([qx, qy])
    simplex = d.find_simplex(q)
    shared = (simplex >= 0) & common[np.maximum(simplex, 0)]
    sv = LinearNDInterpolator(d, xyz[:, 2])(q[shared])
    # Where both readers interpolate on one triangle, SciPy's value is the
    # reference; a node exactly on an edge may be found in either triangle.
    v[shared] = sv
    return "matplotlib LinearTriInterpolator, scipy LinearNDInterpolator on shared triangles", v, shared


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    tol = 1e-9
    if "--tol" in argv:
        tol = float(argv[argv.index("--tol") + 1])
        args.remove(argv[argv.index("--tol") + 1])
    xyz, tri, nbr, _ = srfread.read_surface(args[0])
    g = srfread.read_grid(args[1])
    faults = []
    if g["rotation"] != 0.0 or g["nodata"] is None:
        faults.append("grid not unrotated or declares no no-data value")
    i, j = np.mgrid[0:g["rows"], 0:g["cols"]]
    qx = (g["x0"] + j * g["col_spacing"]).ravel()
    qy = (g["y0"] + i * g["row_spacing"]).ravel()
    z = g["z"].ravel()
    how, ref, shared = reference(xyz, tri, qx, qy)
    have = z != g["nodata"]
    inside = np.isfinite(ref)
    both = have & inside
    diff = np.abs(z[both] - ref[both])
    maxdiff = float(diff.max()) if diff.size else 0.0
    bad = np.nonzero(both)[0][diff > tol]
    for k in bad[:5]:
        faults.append("node (%d, %d) at (%.6f, %.6f): %.12g, reference %.12g"
                      % (k // g["cols"], k % g["cols"], qx[k], qy[k], z[k], ref[k]))
    odd = np.nonzero(have != inside)[0]
    near = outline_distance(xyz, tri, nbr, qx[odd], qy[odd]) if len(odd) else np.zeros(0)
    real = odd[near > 1e-6 * g["col_spacing"]]
    for k in real[:5]:
        faults.append("node (%d, %d) at (%.6f, %.6f): %s, reference %s"
                      % (k // g["cols"], k % g["cols"], qx[k], qy[k],
                         "no data" if not have[k] else "%.6f" % z[k],
                         "outside" if not inside[k] else "%.6f" % ref[k]))
    empty = int((~have).sum())
    if g["empty"] != empty:
        faults.append("header counts %d nodes without data, the grid holds %d" % (g["empty"], empty))
    if have.any() and (g["zmin"] != z[have].min() or g["zmax"] != z[have].max()):
        faults.append("header z range %r..%r, nodes %r..%r" % (g["zmin"], g["zmax"], z[have].min(), z[have].max()))
    by_scipy = both & shared
    scipy_diff = float(np.abs(z[by_scipy] - ref[by_scipy]).max()) if by_scipy.any() else 0.0
    out = dict(reference=how, nodes=int(z.size), with_data=int(have.sum()), compared=int(both.sum()),
               compared_by_scipy=int(by_scipy.sum()), scipy_max_abs_diff=scipy_diff,
               max_abs_diff=maxdiff, beyond_tol=int(len(bad)), outline_disagreements=int(len(odd)),
               outline_faults=int(len(real)), faults=faults)
    if "--json" in argv:
        print(json.dumps(out))
    else:
        for k, v in out.items():
            print("%s: %s" % (k, v))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
