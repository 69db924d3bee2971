#!/usr/bin/python3
"""Usage: check_export.py CHECK DATA_DIR ID

Reads dtmexport's files back with readers nobody here wrote and compares
them with the project's own inputs. CHECK is one of dxf, grid, gpkg, xml,
obj, picture. Prints what it checked; exits 0 when everything holds, 1 with
the first fault, 77 when a reader it needs is not installed.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

SKIP = 77


class Fault(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Fault(what)


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def tool(name):
    path = shutil.which(name)
    if not path:
        skip("%s is not installed" % name)
    return path


def run(*args):
    # ASCII grids read as doubles: GDAL takes one with decimals as 32-bit
    # floats unless told, and the file holds every digit of the grid's values.
    env = dict(os.environ, GDAL_PAM_ENABLED="NO", AAIGRID_DATATYPE="Float64")
    r = subprocess.run(args, capture_output=True, text=True, env=env)
    need(r.returncode == 0, "%s failed: %s" % (" ".join(args), r.stderr.strip()[:400]))
    return r.stdout


def read_surface(path):
    b = open(path, "rb").read()
    need(b[:4] == b"QSRF", "surface file tag")
    _, np_, nt = struct.unpack_from("<III", b, 4)
    pts = np.frombuffer(b, dtype=np.dtype([("x", "<f8"), ("y", "<f8"), ("z", "<f8"), ("k", "u1")]),
                        count=np_, offset=16)
    tri = np.frombuffer(b, dtype=np.dtype([("c", "<i4", 3), ("n", "<i4", 3), ("f", "u1", 3)]),
                        count=nt, offset=16 + 25 * np_)
    xyz = np.stack([pts["x"], pts["y"], pts["z"]], axis=1)
    return xyz, tri["c"].astype(np.int64), tri["f"].copy()


def read_grid(path):
    b = open(path, "rb").read()
    x0, y0 = struct.unpack_from("<dd", b, 0)
    rot, rs, cs = struct.unpack_from("<ddd", b, 52)
    rows, cols = struct.unpack_from("<hh", b, 150)
    nd = struct.unpack_from("<d", b, 24)[0] if b[16:20] == b"QGND" else None
    z = np.frombuffer(b, dtype="<f8", count=rows * cols, offset=178).reshape(rows, cols)
    return dict(x0=x0, y0=y0, rot=rot, rs=rs, cs=cs, rows=rows, cols=cols, nd=nd, z=z)


def check_dxf(data, pid):
    try:
        import ezdxf
    except ImportError:
        skip("python3-ezdxf is not installed")
    xyz, tri, _ = read_surface("%s/%ssrf.bin" % (data, pid))
    doc = ezdxf.readfile("%s/%stin.dxf" % (data, pid))
    audit = doc.audit()
    need(not audit.has_errors, "ezdxf audit errors in tin.dxf: %s" % [str(e.message) for e in audit.errors][:5])
    faces = [e for e in doc.modelspace() if e.dxftype() == "3DFACE"]
    need(len(faces) == len(tri), "tin.dxf holds %d 3D faces for %d triangles" % (len(faces), len(tri)))
    for f, t in zip(faces, tri):
        need(f.dxf.layer == "TIN", "a 3D face on layer %s" % f.dxf.layer)
        got = [tuple(f.dxf.get(v)) for v in ("vtx0", "vtx1", "vtx2")]
        want = [tuple(xyz[i]) for i in t]
        need(got == want, "3D face corners %s, surface %s" % (got, want))
    polys = [e for e in doc.modelspace() if e.dxftype() == "POLYLINE"]
    brk = [p for p in polys if p.dxf.layer == "BREAKLINES"]
    bnd = [p for p in polys if p.dxf.layer == "BOUNDARY"]
    flt_lines = sum(1 for l in open("%s/%sflt.txt" % (data, pid)) if l.startswith("S"))
    bnd_lines = sum(1 for l in open("%s/%sbnd.dta" % (data, pid)) if l.startswith("S"))
    need(len(brk) == flt_lines and all(p.is_3d_polyline for p in brk),
         "%d 3D breaklines for %d in flt.txt" % (len(brk), flt_lines))
    need(len(bnd) == bnd_lines, "%d boundary lines for %d in bnd.dta" % (len(bnd), bnd_lines))
    for p in brk:
        need(all(v.dxf.location.z > 0 for v in p.vertices), "a breakline vertex without its height")

    prj = ezdxf.readfile("%s/%sprj.dxf" % (data, pid))
    audit = prj.audit()
    need(not audit.has_errors, "ezdxf audit errors in prj.dxf")
    pieces = 0
    for p in prj.modelspace():
        need(p.dxftype() == "POLYLINE" and p.is_3d_polyline and p.dxf.layer == "DRAPED",
             "prj.dxf holds a %s" % p.dxftype())
        pieces += len(p.vertices) - 1 + (1 if p.is_closed else 0)
    want = (os.path.getsize("%s/%sprj.dxb" % (data, pid)) - 23) // 49
    need(pieces == want, "prj.dxf polylines hold %d pieces, prj.dxb %d" % (pieces, want))

    # GDAL's own DXF driver opens both.
    tool("ogrinfo")
    out = run("ogrinfo", "-ro", "-so", "-al", "%s/%stin.dxf" % (data, pid))
    m = re.search(r"Feature Count: (\d+)", out)
    need(m and int(m.group(1)) == len(faces) + len(brk) + len(bnd),
         "GDAL's DXF driver counts %s features in tin.dxf" % (m.group(1) if m else "no"))
    out = run("ogrinfo", "-ro", "-so", "-al", "%s/%sprj.dxf" % (data, pid))
    need("Feature Count: %d" % len(list(prj.modelspace())) in out, "GDAL's DXF driver on prj.dxf")
    print("dxf: %d faces exact, %d breaklines, %d boundary lines, %d draped pieces" %
          (len(faces), len(brk), len(bnd), pieces))


def gdal_values(path, tmp, ot):
    raw = os.path.join(tmp, os.path.basename(path) + ".raw")
    run("gdal_translate", "-q", "-ot", ot, "-of", "ENVI", path, raw)
    return np.fromfile(raw, dtype="<f4" if ot == "Float32" else "<f8")


def check_grid(data, pid):
    tool("gdalinfo")
    tool("gdal_translate")
    import json
    g = read_grid("%s/%sgrd.bin" % (data, pid))
    nd = g["nd"] if g["nd"] is not None else -99999.0
    want_gt = [g["x0"] - g["cs"] / 2, g["cs"], 0.0, g["y0"] + (g["rows"] - 1) * g["rs"] + g["rs"] / 2, 0.0, -g["rs"]]
    z = g["z"][::-1].ravel()      # north row first
    valid = z != nd if g["nd"] is not None else np.ones(z.shape, bool)
    with tempfile.TemporaryDirectory() as tmp:
        for ext, ot in (("tif", "Float32"), ("asc", "Float64")):
            path = "%s/%sgrd.%s" % (data, pid, ext)
            info = json.loads(run("gdalinfo", "-json", "-stats", path))
            need(info["size"] == [g["cols"], g["rows"]], "%s size %s" % (ext, info["size"]))
            gt = info["geoTransform"]
            need(np.allclose(gt, want_gt, rtol=1e-12, atol=1e-9), "%s geotransform %s, grid %s" % (ext, gt, want_gt))
            band = info["bands"][0]
            need(band["noDataValue"] == nd, "%s no-data %s" % (ext, band["noDataValue"]))
            if ext == "tif":
                need(band["type"] == "Float32", "tif band type %s" % band["type"])
                want = z.astype(np.float32)
            else:
                want = z
            # The statistics as GDAL stored them (14 digits; the JSON's own
            # minimum and maximum are rounded to 3 decimals).
            meta = band.get("metadata", {}).get("", {})
            lo, hi = float(meta.get("STATISTICS_MINIMUM", "nan")), float(meta.get("STATISTICS_MAXIMUM", "nan"))
            need(np.isclose(lo, float(want[valid].min()), rtol=1e-12, atol=0) and
                 np.isclose(hi, float(want[valid].max()), rtol=1e-12, atol=0),
                 "%s statistics %r..%r, grid %r..%r" % (ext, lo, hi, float(want[valid].min()), float(want[valid].max())))
            got = gdal_values(path, tmp, ot)
            need(got.shape == want.shape and np.array_equal(got, want), "%s node values differ" % ext)
        # The ASCII grid is written in bands laid end to end: byte for byte
        # what GDAL writes from the grid file in one go.
        vrt = os.path.join(tmp, "grid.vrt")
        gt = [g["x0"] - g["cs"] / 2, g["cs"], 0.0, g["y0"] + (g["rows"] - 1) * g["rs"] + g["rs"] / 2, 0.0, -g["rs"]]
        with open(vrt, "w") as f:
            f.write('<VRTDataset rasterXSize="%d" rasterYSize="%d"><GeoTransform>%s</GeoTransform>'
                    '<VRTRasterBand dataType="Float64" band="1" subClass="VRTRawRasterBand">'
                    '<NoDataValue>%r</NoDataValue><SourceFilename relativeToVRT="0">%s</SourceFilename>'
                    '<ImageOffset>%d</ImageOffset><PixelOffset>8</PixelOffset><LineOffset>%d</LineOffset>'
                    '<ByteOrder>LSB</ByteOrder></VRTRasterBand></VRTDataset>'
                    % (g["cols"], g["rows"], ", ".join(repr(v) for v in gt), nd,
                       os.path.abspath("%s/%sgrd.bin" % (data, pid)), 178 + 8 * g["cols"] * (g["rows"] - 1),
                       -8 * g["cols"]))
        one = os.path.join(tmp, "one.asc")
        run("gdal_translate", "-q", "-of", "AAIGrid", "-co", "SIGNIFICANT_DIGITS=17", vrt, one)
        need(open(one, "rb").read() == open("%s/%sgrd.asc" % (data, pid), "rb").read(),
             "asc differs from GDAL's own one-go AAIGrid of the grid")
    print("grid: tif and asc %d x %d, origin and spacing, no-data %s, every value equal" % (g["cols"], g["rows"], nd))


def check_turned(data, pid):
    """A grid turned by its rotation: every corner node at its pixel's centre."""
    tool("gdalinfo")
    import json
    g = read_grid("%s/%sgrd.bin" % (data, pid))
    info = json.loads(run("gdalinfo", "-json", "%s/%sgrd.tif" % (data, pid)))
    t = info["geoTransform"]
    c, s = np.cos(g["rot"]), np.sin(g["rot"])
    for i in (0, g["rows"] - 1):
        for j in (0, g["cols"] - 1):
            want = (g["x0"] + j * g["cs"] * c - i * g["rs"] * s, g["y0"] + j * g["cs"] * s + i * g["rs"] * c)
            col, row = j + 0.5, g["rows"] - 1 - i + 0.5
            got = (t[0] + col * t[1] + row * t[2], t[3] + col * t[4] + row * t[5])
            need(np.allclose(got, want, atol=1e-6), "node (%d, %d) at %s, pixel centre at %s" % (i, j, want, got))
    print("turned grid: every corner node at its pixel's centre")


def dxb_contours(path):
    """Contours as dtmexport chains them: runs of 3D lines on a contour layer."""
    b = open(path, "rb").read()
    pos, layer, prev, out = 22, None, None, []
    while pos < len(b):
        c = b[pos]
        if c == 0:
            break
        if c == 129:
            end = b.index(b"\0", pos + 1)
            layer = b[pos + 1:end].decode()
            pos = end + 1
            prev = None
            continue
        need(c == 21, "unexpected DXB item %d in ctr.dxb" % c)
        v = struct.unpack_from("<6d", b, pos + 1)
        pos += 49
        if layer in ("CONTOUR", "CONTOUR_INDEX"):
            if prev is not None and prev[3:6] == v[0:3] and out[-1][0] == v[2]:
                out[-1][2] += 1
            else:
                out.append([v[2], layer, 1])
            prev = v
    return out


def check_gpkg(data, pid):
    tool("ogrinfo")
    want = dxb_contours("%s/%sctr.dxb" % (data, pid))
    out = run("ogrinfo", "-ro", "-al", "%s/%sctr.gpkg" % (data, pid))
    m = re.search(r"Feature Count: (\d+)", out)
    need(m and int(m.group(1)) == len(want), "gpkg holds %s features for %d contours" % (m and m.group(1), len(want)))
    need("Geometry: 3D Line String" in out, "gpkg geometry is not 3D line strings")
    feats = re.findall(r"elevation \(Real\) = (\S+)\n\s+index \(Integer\(Boolean\)\) = (\d)\n\s+LINESTRING Z \(([^)]*)\)", out)
    need(len(feats) == len(want), "ogrinfo printed %d features" % len(feats))
    for (elev, idx, coords), (z, layer, pieces) in zip(feats, want):
        need(float(elev) == z, "feature elevation %s, contour %s" % (elev, z))
        need(int(idx) == (layer == "CONTOUR_INDEX"), "index flag of the contour at %s" % z)
        zs = {float(p.split()[2]) for p in coords.split(",")}
        need(zs == {z}, "vertex heights %s on the contour at %s" % (sorted(zs)[:3], z))
        need(len(coords.split(",")) == pieces + 1, "vertices of the contour at %s" % z)
    print("gpkg: %d contours, one feature each, elevation and index flag" % len(want))


def check_xml(data, pid):
    tool("xmllint")
    import xml.etree.ElementTree as ET
    path = "%s/%stin.xml" % (data, pid)
    run("xmllint", "--noout", path)
    xyz, tri, flags = read_surface("%s/%ssrf.bin" % (data, pid))
    ns = {"l": "http://www.landxml.org/schema/LandXML-1.2"}
    root = ET.parse(path).getroot()
    need(root.tag == "{%s}LandXML" % ns["l"] and root.get("version") == "1.2", "root element")
    surfs = root.findall("l:Surfaces/l:Surface", ns)
    need(len(surfs) == 1 and surfs[0].get("name") == pid, "one Surface named %s" % pid)
    d = surfs[0].find("l:Definition", ns)
    need(d is not None and d.get("surfType") == "TIN", "Definition surfType TIN")
    ids = {}
    for p in d.findall("l:Pnts/l:P", ns):
        n, e, z = (float(v) for v in p.text.split())
        i = int(p.get("id")) - 1
        need(i not in ids, "point id %s twice" % p.get("id"))
        need((e, n, z) == tuple(xyz[i]), "point %s reads %s, surface (northing easting elevation) %s"
             % (p.get("id"), (n, e, z), (xyz[i][1], xyz[i][0], xyz[i][2])))
        ids[i] = True
    faces = d.findall("l:Faces/l:F", ns)
    need(len(faces) == len(tri), "%d faces for %d triangles" % (len(faces), len(tri)))
    used = set(tri.ravel().tolist())
    need(set(ids) == used, "%d points for %d the faces use" % (len(ids), len(used)))
    marked = 0
    for f, t, fl in zip(faces, tri, flags):
        c = [int(v) - 1 for v in f.text.split()]
        need(c == list(t), "face %s, triangle %s" % (c, list(t)))
        need(all(i in ids for i in c), "a face names a point that is not there")
        b = int(f.get("b", "0"))
        need(b == sum(1 << k for k in range(3) if fl[k] & 1), "breakline bits of face %s" % c)
        marked += b != 0
    brk = root.findall("l:Surfaces/l:Surface/l:SourceData/l:Breaklines/l:Breakline", ns)
    flt_lines = sum(1 for l in open("%s/%sflt.txt" % (data, pid)) if l.startswith("S"))
    need(len(brk) == flt_lines, "%d breaklines for %d in flt.txt" % (len(brk), flt_lines))
    print("xml: well formed; %d points in northing easting elevation order, %d faces, %d with breakline edges"
          % (len(ids), len(faces), marked))


def check_obj(data, pid):
    xyz, tri, _ = read_surface("%s/%ssrf.bin" % (data, pid))
    v, f = [], []
    for line in open("%s/%stin.obj" % (data, pid)):
        w = line.split()
        if w and w[0] == "v":
            v.append(tuple(float(t) for t in w[1:4]))
        elif w and w[0] == "f":
            f.append([int(t) - 1 for t in w[1:]])
    need(v == [tuple(p) for p in xyz], "OBJ vertices differ from the surface")
    need(f == tri.tolist(), "OBJ faces differ from the surface")
    print("obj: %d vertices, %d faces" % (len(v), len(f)))


def check_picture(data, pid):
    try:
        import matplotlib.image as mpimg
    except ImportError:
        skip("python3-matplotlib is not installed")
    path = "%s/%sview.png" % (data, pid)
    b = open(path, "rb").read()
    need(b[:8] == b"\x89PNG\r\n\x1a\n" and b[12:16] == b"IHDR", "not a PNG")
    w, h = struct.unpack(">II", b[16:24])
    need(max(w, h) == 1600 and min(w, h) >= 800, "PNG is %d x %d" % (w, h))
    img = mpimg.imread(path)
    need(img.shape[:2] == (h, w), "decoded size %s" % (img.shape,))
    rgb = (img[:, :, :3] * 255).astype(np.uint8)
    # The map's middle shows ground (neither white nor one flat colour).
    mid = rgb[h // 2 - 100:h // 2 + 100, w // 3 - 100:w // 3 + 100].reshape(-1, 3)
    need((mid.min(axis=1) < 230).mean() > 0.95, "the middle of the map is blank")
    colours = len(np.unique(mid, axis=0))
    need(colours > 500, "the middle of the map has only %d colours" % colours)
    tool("xmllint")
    svg = "%s/%sview.svg" % (data, pid)
    run("xmllint", "--noout", svg)
    head = open(svg).read(2000)
    text = open(svg).read()
    need(re.search(r'<svg[^>]*width="%dpt?"' % w, head) and "<image" in text, "svg size or shaded image missing")
    need("stand-in" not in text, "the svg holds the shading's stand-in")
    # The shading is a PNG data URI of the image element's size, showing ground.
    m = re.search(r'<image[^>]*width="(\d+)"[^>]*height="(\d+)"[^>]*xlink:href="data:image/png;base64,([^"]+)"', text)
    need(m is not None, "the svg's image is no PNG data URI")
    import base64
    import io
    shade = mpimg.imread(io.BytesIO(base64.b64decode(m.group(3))), format="png")
    need(shade.shape[:2] == (int(m.group(2)), int(m.group(1))) and shade.shape[2] == 4,
         "svg shading %s for an image of %s x %s" % (shade.shape, m.group(1), m.group(2)))
    ground = shade[:, :, 3] > 0
    need(ground.mean() > 0.3 and len(np.unique((shade[ground][:, :3] * 255).astype(np.uint8), axis=0)) > 500,
         "the svg's shading is blank")
    print("picture: PNG %d x %d, %d colours in the map's middle; SVG well formed" % (w, h, colours))


def check_png(data, pid):
    """The PNG encoder's pictures from png_fixture, decoded by matplotlib."""
    try:
        import matplotlib.image as mpimg
    except ImportError:
        skip("python3-matplotlib is not installed")
    w, h = 613, 517
    i, j = np.meshgrid(np.arange(w), np.arange(h))
    r, g, b = (i * 7 + j * 3) & 255, (i * j) & 255, (i ^ j) & 255
    clear = (i >= 100) & (i < 180) & (j >= 50) & (j < 400)
    for name, alpha in (("pat_rgba.png", True), ("pat_rgb.png", False)):
        img = np.rint(mpimg.imread(os.path.join(data, name)) * 255).astype(np.int64)
        need(img.shape == (h, w, 4 if alpha else 3), "%s decodes as %s" % (name, img.shape))
        want = np.stack([r, g, b] + ([np.full((h, w), 255)] if alpha else []), axis=2)
        if alpha:
            want[clear] = 0
        need(np.array_equal(img, want), "%s: %d pixels differ" % (name, int((img != want).any(axis=2).sum())))
    print("png: RGBA and RGB %d x %d, every pixel as encoded" % (w, h))


CHECKS = {"dxf": check_dxf, "grid": check_grid, "turned": check_turned, "gpkg": check_gpkg, "xml": check_xml, "obj": check_obj,
          "picture": check_picture, "png": check_png}


def main(argv):
    if len(argv) != 3 or argv[0] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        CHECKS[argv[0]](argv[1], argv[2])
    except Fault as e:
        print("FAIL: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
