#!/usr/bin/python3
"""Usage: gdal_inputs.py SRF.bin GRD.bin OUTDIR

The GDAL peers' inputs, not timed: the surface's points (those of some
triangle) as a CSV point layer with an OGR VRT over it (OUTDIR/pts.vrt), and
a GDAL VRT over the grid file's raw doubles (OUTDIR/grd.vrt: 178 header
bytes skipped, row 0 the southern one, its no-data value). Prints the
gdal_grid extent and size that put pixel centres on the grid's nodes:
xmin xmax ymin ymax cols rows.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "surfkit"))
import srfread  # noqa: E402


def main(argv):
    srf, grd, out = argv
    xyz, tri, _, _ = srfread.read_surface(srf)
    np.savetxt(os.path.join(out, "pts.csv"), xyz[np.unique(tri)], delimiter=",", header="x,y,z", comments="",
               fmt="%.6f")
    with open(os.path.join(out, "pts.vrt"), "w") as f:
        f.write('<OGRVRTDataSource><OGRVRTLayer name="pts"><SrcDataSource>%s</SrcDataSource>'
                '<GeometryType>wkbPoint</GeometryType>'
                '<GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/></OGRVRTLayer></OGRVRTDataSource>\n'
                % os.path.join(out, "pts.csv"))
    g = srfread.read_grid(grd)
    s, r = g["col_spacing"], g["row_spacing"]
    with open(os.path.join(out, "grd.vrt"), "w") as f:
        f.write('<VRTDataset rasterXSize="%d" rasterYSize="%d">\n'
                '  <GeoTransform>%.17g, %.17g, 0, %.17g, 0, %.17g</GeoTransform>\n'
                '  <VRTRasterBand dataType="Float64" band="1" subClass="VRTRawRasterBand">\n'
                '    <SourceFilename relativetoVRT="0">%s</SourceFilename>\n'
                '    <ImageOffset>178</ImageOffset><PixelOffset>8</PixelOffset><LineOffset>%d</LineOffset>\n'
                '    <ByteOrder>LSB</ByteOrder><NoDataValue>%.17g</NoDataValue>\n'
                '  </VRTRasterBand>\n</VRTDataset>\n'
                % (g["cols"], g["rows"], g["x0"] - s / 2, s, g["y0"] - r / 2, r, os.path.abspath(grd),
                   8 * g["cols"], g["nodata"]))
    print("%.17g %.17g %.17g %.17g %d %d" % (g["x0"] - s / 2, g["x0"] + (g["cols"] - 0.5) * s,
                                             g["y0"] - r / 2, g["y0"] + (g["rows"] - 0.5) * r, g["cols"], g["rows"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
