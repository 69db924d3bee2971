#!/usr/bin/env bash
# gridgen and contour against GDAL on the bundled terrain sample.
#
#   bash bench/surface_products.sh [builddir]     (run.sh calls it)
#
# The sample's points and breaklines go through the suite's chain (dtmbuild,
# surface; no boundary, so that the grid covers the whole sample), then:
# - gridgen at 10 m (about 3000 x 3200 nodes) against gdal_grid -a linear on
#   the same points and the same nodes (pixel centres on gridgen's nodes);
# - contour at 5 m against gdal_contour -i 5 on the grid gridgen wrote (read
#   through a small VRT over the grid file's raw doubles: no conversion).
# Figures: median wall time and CPU time (BENCH_REPS runs, default 7) and
# peak memory, side by side. Then the checks against independent
# computation (not timed): every node against matplotlib's interpolation
# of the same triangles, and against SciPy's LinearNDInterpolator on the
# triangles SciPy's Delaunay shares with the surface (to 1e-9), every contour vertex on a surface edge at
# its height, the total contour length against matplotlib's tricontour
# (within 0.1 %). Targets are reported, never enforced: the script fails
# only when a program fails.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
reps="${BENCH_REPS:-7}"
bin="$build/bin"
runstat="$build/bench/runstat"
kit="$repo/tests/surfkit"
py=/usr/bin/python3
failed=0

for p in dtmbuild facetgen seamjoin surface gridgen contour; do
  [ -x "$bin/$p" ] || { echo "surface products: $p not built"; exit 0; }
done
for t in gdal_grid gdal_contour; do
  command -v "$t" >/dev/null || { echo "surface products: $t missing (Debian gdal-bin)"; exit 0; }
done
[ -x "$runstat" ] || { echo "surface products: $runstat not built"; exit 1; }

root="$build/bench-run/surface"
rm -rf -- "$root"
mkdir -p "$root/qorv/data"
for p in dtmbuild facetgen seamjoin surface gridgen contour; do ln -s "$bin/$p" "$root/qorv/$p"; done
data="$root/qorv/data"
cp "$repo/samples/terrain/pnt.txt" "$data/tpnt.txt"
cp "$repo/samples/terrain/flt.txt" "$data/tflt.txt"
run() { DOS_ROOT="$root" "$@" </dev/null >/dev/null 2>>"$root/stderr.txt"; }
run "$root/qorv/dtmbuild" t && run "$root/qorv/surface" t || { echo "surface products: dtmbuild or surface failed"; exit 1; }

# Prints: wall_ms cpu_ms peak_mb exit
measure() {
  "$runstat" -n "$reps" "$@" 2>>"$root/stderr.txt" | awk '{ printf "%d %d %.1f %d\n", $1, $5, $3 / 1024, $4 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# --- gridgen against gdal_grid -a linear --------------------------------------
read -r gw gc gm gx < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/gridgen" t 10)
[ "$gx" = 0 ] || { echo "gridgen failed (exit $gx)"; failed=1; }
read -r xmin xmax ymin ymax cols rows < <("$py" "$here/tools/gdal_inputs.py" "$data/tsrf.bin" "$data/tgrd.bin" "$root")
read -r pw pc pm px < <(measure -- "$(command -v gdal_grid)" -q -a linear -txe "$xmin" "$xmax" -tye "$ymin" "$ymax" \
  -outsize "$cols" "$rows" -ot Float64 -of GTiff "$root/pts.vrt" "$root/peer_grid.tif")
[ "$px" = 0 ] || { echo "gdal_grid failed (exit $px)"; failed=1; }
points=$(($(wc -l < "$root/pts.csv") - 1))
echo "grid at 10 m over the terrain sample: $cols x $rows nodes from $points surface points"
printf "  %-28s %8s ms wall %8s ms CPU %8s MB\n" "gridgen t 10" "$gw" "$gc" "$gm" "gdal_grid -a linear" "$pw" "$pc" "$pm"
echo "  gridgen / gdal_grid: wall x$(ratio "$gw" "$pw"), CPU x$(ratio "$gc" "$pc") (target <= 1.0)"

# --- contour against gdal_contour -i 5 ------------------------------------------
read -r cw cc cm cx < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/contour" t 5)
[ "$cx" = 0 ] || { echo "contour failed (exit $cx)"; failed=1; }
rm -f "$root"/peer_ctr.*
read -r qw qc qm qx < <(measure -- /bin/sh -c "rm -f '$root'/peer_ctr.*; exec gdal_contour -q -i 5 -a elev '$root/grd.vrt' '$root/peer_ctr.shp'")
[ "$qx" = 0 ] || { echo "gdal_contour failed (exit $qx)"; failed=1; }
echo "contours at 5 m: contour on the surface's triangles, gdal_contour on the 10 m grid gridgen wrote"
printf "  %-28s %8s ms wall %8s ms CPU %8s MB\n" "contour t 5" "$cw" "$cc" "$cm" "gdal_contour -i 5" "$qw" "$qc" "$qm"
echo "  contour / gdal_contour: wall x$(ratio "$cw" "$qw"), CPU x$(ratio "$cc" "$qc") (target <= 1.0)"

# --- checks against independent computation (not timed) -------------------------
echo "checks:"
"$py" "$kit/check_grid.py" "$data/tsrf.bin" "$data/tgrd.bin" --json > "$root/check_grid.json" || failed=1
sed 's/^/  grid: /' "$root/check_grid.json"
"$py" "$kit/check_contour.py" "$data/tsrf.bin" "$data/tctr.dxb" "$data/tctr.dxf" 5 --json > "$root/check_contour.json" || failed=1
sed 's/^/  contours: /' "$root/check_contour.json"
exit "$failed"
