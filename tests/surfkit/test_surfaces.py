#!/usr/bin/python3
"""Usage: test_surfaces.py BIN_DIR

gridgen, contour and project on surfaces made independently (SciPy's
Delaunay, make_surface.py), each output checked by check_grid.py and
check_contour.py: random points; a surface with a hole (nodes without data,
contours ending on the hole's outline, a drape across it); breakline flags;
coordinates far from the origin; whole-number heights, so that many corners
lie exactly at a level.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_contour  # noqa: E402
import check_grid  # noqa: E402
import make_surface  # noqa: E402

CASES = [
    # name, points, seed, options, spacing, interval, base
    ("plain", 1200, 1, {}, "7", "4", None),
    ("hole", 1500, 2, {"hole": (300, 300, 650, 520)}, "5", "5", "2.5"),
    ("flags", 800, 3, {"flag_every": 3}, None, "10", None),
    ("far", 900, 4, {"shift": (651234.0, 4123456.0)}, "9", "3", "-1"),
    ("whole", 1000, 5, {"round": True}, "8", "1", None),
]


def run(bin_dir, root, prog, *args):
    env = dict(os.environ, DOS_ROOT=root)
    r = subprocess.run([os.path.join(bin_dir, prog), *args], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return r.returncode, r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")


def main(argv):
    bin_dir = argv[0]
    failed = 0
    for name, n, seed, opt, spacing, interval, base in CASES:
        root = tempfile.mkdtemp(prefix="surf_")
        try:
            data = os.path.join(root, "qorv", "data")
            os.makedirs(data)
            pts = make_surface.random_points(n, seed)
            if "shift" in opt:
                pts[:, 0] += opt["shift"][0]
                pts[:, 1] += opt["shift"][1]
            if opt.get("round"):
                pts[:, 2] = np.round(pts[:, 2])
            srf = os.path.join(data, "tsrf.bin")
            make_surface.write(srf, *make_surface.surface(pts, opt.get("hole"), opt.get("flag_every", 0)))

            code, out, err = run(bin_dir, root, "gridgen", "t", *([spacing] if spacing else []))
            log = open(os.path.join(data, "err.log")).read()
            if code != 0 or log != "1":
                print("%s: gridgen exit %d, err.log %r\n%s%s" % (name, code, log, out[-400:], err))
                failed += 1
                continue
            if check_grid.main([srf, os.path.join(data, "tgrd.bin")]) != 0:
                print("%s: grid check failed" % name)
                failed += 1

            args = ["t", interval] + ([base] if base else [])
            code, out, err = run(bin_dir, root, "contour", *args)
            log = open(os.path.join(data, "err.log")).read()
            if code != 0 or log != "1":
                print("%s: contour exit %d, err.log %r\n%s" % (name, code, log, err))
                failed += 1
                continue
            if check_contour.main([srf, os.path.join(data, "tctr.dxb"), os.path.join(data, "tctr.dxf"),
                                   interval] + ([base] if base else [])) != 0:
                print("%s: contour check failed" % name)
                failed += 1

            if "hole" in opt:
                failed += check_drape(bin_dir, root, data, opt["hole"])
        finally:
            shutil.rmtree(root)
    failed += chain_case(bin_dir)
    print("FAILED %d" % failed if failed else "all surfaces passed")
    return 1 if failed else 0


def chain_case(bin_dir):
    """The bundled sample through the whole chain: dtmbuild, surface (its
    boundary clips the surface), gridgen, contour, project."""
    sample = os.path.join(HERE, "..", "..", "samples", "terrain")
    root = tempfile.mkdtemp(prefix="chain_")
    bad = []
    try:
        data = os.path.join(root, "qorv", "data")
        os.makedirs(data)
        for p in ("dtmbuild", "facetgen", "seamjoin", "surface", "gridgen", "contour", "project"):
            os.symlink(os.path.abspath(os.path.join(bin_dir, p)), os.path.join(root, "qorv", p))
        for f in ("pnt.txt", "flt.txt", "bnd.dta", "prj.dta"):
            shutil.copy(os.path.join(sample, f), os.path.join(data, "s" + f))
        for prog, args in (("dtmbuild", []), ("surface", []), ("gridgen", ["50"]), ("contour", ["25", "5"]),
                           ("project", [])):
            code, out, err = run(bin_dir, root, prog, "s", *args)
            log = open(os.path.join(data, "err.log")).read()
            if code != 0 or log != "1":
                bad.append("%s exit %d, err.log %r: %s" % (prog, code, log, err[-300:]))
                break
            if prog == "project":
                nodata = struct.unpack_from("<d", open(os.path.join(data, "sgrd.bin"), "rb").read(), 24)[0]
                dxb = open(os.path.join(data, "sprj.dxb"), "rb").read()
                n = (len(dxb) - 23) // 49
                zs = [struct.unpack_from("<6d", dxb, 22 + 1 + 49 * k) for k in range(n)]
                if n == 0 or any(p[2] == nodata or p[5] == nodata or p[2] < -1000 or p[5] < -1000 for p in zs):
                    bad.append("project drew %d pieces, some without a height" % n)
        srf = os.path.join(data, "ssrf.bin")
        if not bad:
            if check_grid.main([srf, os.path.join(data, "sgrd.bin")]) != 0:
                bad.append("grid check")
            if check_contour.main([srf, os.path.join(data, "sctr.dxb"), os.path.join(data, "sctr.dxf"),
                                   "25", "5"]) != 0:
                bad.append("contour check")
    finally:
        shutil.rmtree(root)
    for b in bad:
        print("chain: " + b)
    return 1 if bad else 0


def check_drape(bin_dir, root, data, hole):
    """A line across the hole: project keeps the pieces with heights only."""
    x0, y0, x1, y1 = hole
    ym = 0.5 * (y0 + y1)
    with open(os.path.join(data, "tprj.dta"), "w") as f:
        f.write("%f %f %f %f\r\n" % (x0 - 100, ym, x1 + 100, ym))
    code, out, err = run(bin_dir, root, "project", "t")
    nodata = struct.unpack_from("<d", open(os.path.join(data, "tgrd.bin"), "rb").read(), 24)[0]
    dxb = open(os.path.join(data, "tprj.dxb"), "rb").read()
    z = [struct.unpack_from("<6d", dxb, 23 + 49 * k) for k in range((len(dxb) - 23) // 49)]
    xs = [p[0] for p in z] + [p[3] for p in z]
    bad = []
    if code != 0 or "WARNING - Line outside surface on line: 1" not in out:
        bad.append("project exit %d, output %r" % (code, out[-200:]))
    if not z or any(abs(p[2]) > 1e4 or abs(p[5]) > 1e4 or p[2] == nodata for p in z):
        bad.append("a draped piece holds no height")
    if z and any(x0 + 20 < x < x1 - 20 for x in xs):
        bad.append("a draped piece lies inside the hole")
    for b in bad:
        print("hole drape: " + b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
