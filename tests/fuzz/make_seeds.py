#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

Seeds are small, valid or nearly valid files of each reader's format; the
fuzzer grows the rest. Inputs that once found a fault are kept beside them
under names of their own (not seed-*), and this script leaves those alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


def point(x, y, z, n):
    return struct.pack("<dddh", x, y, z, n)


def tin(points, rings):
    """points: [(x, y, z)], rings: [[(number, flag)]] (may be shorter)."""
    b = b"ZTo\0" + struct.pack("<h", len(points))
    for i, (x, y, z) in enumerate(points):
        b += point(x, y, z, i)
    for ring in rings:
        b += struct.pack("<h", len(ring))
        for num, flag in ring:
            b += struct.pack("<hB", num, flag)
    return b


# --- point data file and point sub-files ---
lines = ["%d %.3f %.3f %.3f" % (i + 1, 10 * (i % 5) + 0.5, 10 * (i // 5) + 0.25, 100 + i) for i in range(12)]
put("pnt", "good", "\n".join(lines) + "\n")
put("pnt", "dos", "\r\n".join(lines) + "\r\n")
put("pnt", "mixed", "1 100.5 200.5 7\n\n   \n2 1 2\n3 -1 2 3\n4\t1\t2\t3\n5 1.5 2.5 0\n6 3 4 5 extra\n")
put("pnt", "sub", "0 1.000000 2.000000 3.000000\n0 4.000000 5.000000 6.000000\n")
put("pnt", "long", "7 " + "9" * 30 + " 1 1\n8 1 1 1\n")

# --- boundary file ---
put("bnd", "square", "S5,5\nL35,5\nL35,35\nL5,35\nL5,5\n")
put("bnd", "lines", "S0,0 L10,0 L10,10 S20,20 L30,30\n")
put("bnd", "cut", "X-1,15\nL41,15\nS15,-1\nL15,41\n")
put("bnd", "bad", "S1,1\nL2\nL3,x\nl4,4\n")

# --- fault file and fault sub-file (vertices on the lattice points) ---
def z(i, j):
    return 100 + 3 * i + 7 * j + ((i * j) % 3)

put("flt", "one", "S10 10 %d\n20 20 %d\n30 30 %d\n" % (z(1, 1), z(2, 2), z(3, 3)))
put("flt", "two", "S0 20 %d\n 10 20 %d\nS40 0 %d\n 40 10 %d\n 40 20 %d\n" %
    (z(2, 0), z(2, 1), z(0, 4), z(1, 4), z(2, 4)))
put("flt", "outside", "S-20 -20 1\n10 10 %d\n100 100 1\n20 10 %d\n" % (z(1, 1), z(1, 2)))
put("flt", "nostart", "10 30 %d\n 20 30 %d\nq" % (z(3, 1), z(3, 2)))
put("fltsub", "one", "S10.000000 10.000000 %d.000000\n 20.000000 20.000000 %d.000000\n" % (z(1, 1), z(2, 2)))
put("fltsub", "cross", "S0.000000 40.000000 1.0\n 40.000000 0.000000 1.0\nS0.000000 0.000000 1.0\n 40.000000 40.000000 1.0\n")
put("fltsub", "miss", "S11.000000 10.000000 1.0\n 20.000000 20.000000 1.0\n")

# --- line file ---
put("line", "segments", "5 5 35 25\n45 30 -5 2\n12.5 3 12.5 38\n2 17 48 17\n")
put("line", "checks", "\n1e3 0 5 5\n1 2 3\n10 20 30 40;road\n10 20 30 40;\n\n-100 -100 -50 -60\n")
put("line", "long", "1 1 " + "4" * 300 + " 2\n1 1 20 20\n")

# --- grid file ---
def grid(rows, cols, x0=0.0, y0=0.0, rot=0.0, rs=10.0, cs=10.0, nodes=None):
    h = bytearray(178)
    struct.pack_into("<dd", h, 0, x0, y0)
    struct.pack_into("<ddd", h, 52, rot, rs, cs)
    struct.pack_into("<hh", h, 150, rows, cols)
    n = rows * cols if nodes is None else nodes
    return bytes(h) + b"".join(struct.pack("<d", 100 + k) for k in range(n))

put("grid", "small", grid(5, 6))
put("grid", "rotated", grid(4, 4, 5, -3, 0.3, 12, 9))
put("grid", "short", grid(5, 6, nodes=7))
put("grid", "header", grid(2, 2)[:100])

# --- mesh header ---
put("meshhdr", "full", struct.pack("<ddddddhhhi", 0, 0, 100, 50, 1, 9, 1, 1, 3, 2500))
put("meshhdr", "short", struct.pack("<ddddddhhhi", 0, 0, 10, 10, 1, 9, 1, 1, 1, 25)[:53])

# --- strip TIN files ---
sq = [(0, 0, 1), (10, 0, 2), (10, 10, 3), (0, 10, 4), (5, 5, 5)]
rings = [[(1, 0), (4, 0), (3, 0)], [(2, 0), (4, 0), (0, 0)], [(3, 0), (4, 0), (1, 0)],
         [(0, 0), (4, 0), (2, 0)], [(1, 0), (2, 0), (3, 0), (0, 0)]]
put("readmesh", "square", tin(sq, rings))
put("readmesh", "pair", tin([(0, 0, 1), (1, 1, 2)], [[(1, 0)], [(0, 16)]]))
put("readmesh", "norings", tin(sq, []))
put("readmesh", "bounds", tin(sq[:2], [[(2, 0)]]))


def rhull_input(f0, f1, f2):
    return struct.pack("<HH", len(f0), len(f1)) + f0 + f1 + f2

s0 = tin([(0, 0, 1), (0, 10, 2)], [[(1, 0), (0, 1)], [(0, 0), (1, 1)]])
s1 = tin([(10, 0, 3), (10, 10, 4)], [[(1, 0), (0, 2), (0, 1)], [(0, 0), (1, 2), (1, 1)]])
s2 = tin([(20, 0, 5), (20, 10, 6)], [[(1, 0), (0, 2)], [(0, 0), (1, 2)]])
put("rhull", "three", rhull_input(s0, s1, s2))
put("rhull", "yaxis", rhull_input(s0, tin([(0, 20, 1)], [[(0, 8), (1, 4), (0, 16)]]), s2))
put("rhull", "badflag", rhull_input(s0, tin([(0, 20, 1)], [[(0, 3)]]), s2))
put("rhull", "far", rhull_input(s0, tin([(0, 20, 1)], [[(7, 2)]]), s2))


# --- surface file ---
def surface(points, tris):
    """points: [(x, y, z, kind)], tris: [((a, b, c), (na, nb, nc), (fa, fb, fc))]."""
    b = b"QSRF" + struct.pack("<III", 1, len(points), len(tris))
    for x, y, z, kind in points:
        b += struct.pack("<dddB", x, y, z, kind)
    for c, n, f in tris:
        b += struct.pack("<iiiiiiBBB", *c, *n, *f)
    return b

sq4 = [(0, 0, 10, 0), (1, 0, 11, 0), (1, 1, 12, 1), (0, 1, 13, 0)]
two = [((0, 1, 2), (-1, -1, 1), (2, 2, 1)), ((0, 2, 3), (0, -1, -1), (1, 2, 2))]
put("surface", "square", surface(sq4, two))
put("surface", "empty", surface([], []))
put("surface", "oneway", surface(sq4, [two[0], ((0, 2, 3), (-1, -1, -1), (1, 2, 2))]))
fan = [(0, 0, 1, 0), (10, 0, 2, 0), (10, 10, 3, 0), (0, 10, 4, 0), (5, 5, 5, 1)]
put("surface", "fan", surface(fan, [((0, 1, 4), (-1, 1, 3), (0, 0, 0)), ((1, 2, 4), (-1, 2, 0), (0, 0, 0)),
                                     ((2, 3, 4), (-1, 3, 1), (0, 0, 0)), ((3, 0, 4), (-1, 0, 2), (0, 0, 0))]))


# --- the project model: strips as for rhull ---
put("projecttin", "three", rhull_input(s0, s1, s2))
put("projecttin", "square", struct.pack("<HH", 0, 0) + tin(sq, rings))
fan9 = [(0, 0, 1), (10, -1, 2), (20, 0, 3), (21, 10, 4), (20, 20, 5), (10, 21, 6), (0, 20, 7), (-1, 10, 8), (10, 10, 9)]
fan_rings = [[((i + 1) % 8, 0), ((i + 7) % 8, 0), (8, 0)] for i in range(8)] + [[(i, 0) for i in range(8)]]
put("projecttin", "fan", struct.pack("<HH", 0, 0) + tin(fan9, fan_rings))


# --- DXB drawings (contours, draped lines) ---
def dxb(*items):
    return b"AutoCAD DXB 1.0\r\n\x1a\x00\x87\x01\x00" + b"".join(items) + b"\x00"

def line3d(a, b):
    return b"\x15" + struct.pack("<6d", *a, *b)

put("dxb", "empty", dxb())
put("dxb", "contour", dxb(b"\x81CONTOUR\x00", line3d((0, 0, 5), (1, 0, 5)), line3d((1, 0, 5), (1, 1, 5)),
                          b"\x81CONTOUR_INDEX\x00", line3d((2, 0, 10), (3, 1, 10))))
put("dxb", "kinds", dxb(b"\x01" + struct.pack("<4d", 0, 0, 1, 1), b"\x16" + struct.pack("<12d", *range(12)),
                        b"\x13" + struct.pack("<h", 1), b"\x14" + struct.pack("<2d", 1, 2), b"\x11",
                        b"\x87" + struct.pack("<h", 0), b"\x15" + struct.pack("<6h", 1, 2, 3, 4, 5, 6)))
