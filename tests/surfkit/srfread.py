"""Reads a surface file <id>srf.bin and a grid file <id>grd.bin with numpy,
from their byte layouts alone (no code of the suite)."""

import struct

import numpy as np


def read_surface(path):
    data = open(path, "rb").read()
    assert data[:4] == b"QSRF", "not a surface file"
    _, P, T = struct.unpack_from("<III", data, 4)
    pdt = np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f8"), ("k", "u1")])
    tdt = np.dtype([("t", "<i4", 3), ("n", "<i4", 3), ("f", "u1", 3)])
    pts = np.frombuffer(data, dtype=pdt, count=P, offset=16)
    tri = np.frombuffer(data, dtype=tdt, count=T, offset=16 + 25 * P)
    xyz = np.column_stack([pts["x"], pts["y"], pts["z"]])
    return xyz, tri["t"].astype(np.int64), tri["n"].astype(np.int64), tri["f"].copy()


def read_grid(path):
    data = open(path, "rb").read()
    x0, y0 = struct.unpack_from("<dd", data, 0)
    tag = data[16:20]
    nodata = struct.unpack_from("<d", data, 24)[0] if tag == b"QGND" else None
    rot, rs, cs = struct.unpack_from("<ddd", data, 52)
    rows, cols = struct.unpack_from("<hh", data, 150)
    z = np.frombuffer(data, dtype="<f8", count=rows * cols, offset=178).reshape(rows, cols)
    return dict(x0=x0, y0=y0, rotation=rot, row_spacing=rs, col_spacing=cs, rows=rows, cols=cols,
                nodata=nodata, z=z, zmin=struct.unpack_from("<d", data, 32)[0],
                zmax=struct.unpack_from("<d", data, 40)[0], empty=struct.unpack_from("<I", data, 48)[0])
