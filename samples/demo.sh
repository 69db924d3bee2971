#!/usr/bin/env bash
# The demo: runs the whole job on the bundled sample project and tells the
# user what came out.
#
#   bash samples/demo.sh [builddir]        (make demo calls it with build)
#
# Lays out a drive root under <builddir>/demo: qorv/ holds the programs,
# qorv/data/ the sample as project "demo". Then runs the whole chain:
# dtmbuild demo (facetgen, then seamjoin), surface demo, gridgen demo 50,
# contour demo 20, project demo (on the grid gridgen made, or on the sample's
# grid where gridgen is not built) and dtmexport demo, and prints a summary
# with the host path of every file made. Then the same sample through dtm,
# the way a user at a shell has it: a comma-separated export with a header
# (<builddir>/demo/site.csv) built into the folder <builddir>/demo/site by
# dtm build, grid, contour, drape, view and info. Last, the file to open
# first (the picture). On a terminal the programs draw their panels as they run;
# without one (CI) they draw nothing and only the summaries are printed. A
# program that is not built yet is named as missing and the demo ends with
# status 0; a program that fails makes the demo end with status 1.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
bin="$build/bin"
sample="$here/terrain"
id=demo

root="$build/demo"
qorv="$root/qorv"
data="$qorv/data"

say() { printf '%s\n' "$*"; }

if [ ! -d "$bin" ]; then
  say "demo: no programs in $bin; build first (make build)."
  exit 0
fi

# A fresh drive root every time, so nothing of an earlier run is counted.
rm -rf -- "$qorv"
mkdir -p -- "$data"

missing=()
for p in facetgen seamjoin dtmbuild surface gridgen contour project dtmexport; do
  if [ -x "$bin/$p" ]; then
    cp -f -- "$bin/$p" "$qorv/$p"
  else
    missing+=("$p")
  fi
done
# dtmexport's GDAL writers, a module that goes beside the program.
[ -f "$bin/dtmexport_gdal.so" ] && cp -f -- "$bin/dtmexport_gdal.so" "$qorv/dtmexport_gdal.so"
has() { [ -x "$qorv/$1" ]; }

cp -f -- "$sample/pnt.txt" "$data/${id}pnt.txt"
cp -f -- "$sample/flt.txt" "$data/${id}flt.txt"
cp -f -- "$sample/bnd.dta" "$data/${id}bnd.dta"
cp -f -- "$sample/prj.dta" "$data/${id}prj.dta"
cp -f -- "$sample/grd.bin" "$data/${id}grd.bin"

now_ns() { date +%s%N; }
ms_since() { echo $(( ($(now_ns) - $1) / 1000000 )); }

# err.log as the front end would read it: "1", "-1" + "User Abort", or "-1"
# and a message.
status_of() {
  local log="$data/err.log"
  if [ ! -f "$log" ]; then echo "no err.log written"; return; fi
  local text
  text="$(tr -d '\r' < "$log")"
  if [ "$text" = "1" ]; then
    echo "1 (success)"
  elif [ "$(printf '%s\n' "$text" | head -n 1)" = "-1" ]; then
    local msg
    msg="$(printf '%s\n' "$text" | sed -n '2,$p' | sed '/^$/d' | head -n 3 | paste -sd ' ' -)"
    echo "-1 ($msg)"
  else
    echo "unexpected content: $(printf '%s' "$text" | head -c 80)"
  fi
}
ok_status() { [ "$(tr -d '\r' < "$data/err.log" 2>/dev/null)" = "1" ]; }

# Little-endian fields of msh.dta.
hdr_i16() { od -An -t d2 -j "$2" -N 2 "$1" 2>/dev/null | tr -d ' '; }
hdr_i32() { od -An -t d4 -j "$2" -N 4 "$1" 2>/dev/null | tr -d ' '; }
hdr_u32() { od -An -t u4 -j "$2" -N 4 "$1" 2>/dev/null | tr -d ' '; }

# Contours of a contour drawing: contour starts each with its layer item.
dxb_layers() {
  local all index
  all=$(LC_ALL=C grep -a -o $'\x81CONTOUR' "$1" 2>/dev/null | wc -l)
  index=$(LC_ALL=C grep -a -o $'\x81CONTOUR_INDEX' "$1" 2>/dev/null | wc -l)
  echo "$all ($index index contours)"
}

# Counts the items of a DXB drawing by walking them; prints "<count of the
# given item code> <ok|damaged>".
dxb_count() {
  local file="$1" code="$2"
  if [ -x /usr/bin/python3 ]; then
    /usr/bin/python3 - "$file" "$code" <<'EOF'
import sys
sizes = {1: 33, 21: 49, 22: 97, 19: 3, 20: 17, 17: 1, 0: 1, 135: 3}
b = open(sys.argv[1], "rb").read()
want = int(sys.argv[2])
ok = b[:19] == b"AutoCAD DXB 1.0\r\n\x1a\x00"
pos, n, ended = 19, 0, False
while ok and pos < len(b):
    c = b[pos]
    if c == 129:
        end = b.find(b"\0", pos + 1)
        if end < 0:
            ok = False
            break
        pos = end + 1
        continue
    if c not in sizes or pos + sizes[c] > len(b):
        ok = False
        break
    if c == want:
        n += 1
    pos += sizes[c]
    if c == 0:
        ended = True
        break
print(n, "ok" if ok and ended and pos == len(b) else "damaged")
EOF
  else
    # Without python: a drawing of one item kind is header + items + end byte.
    local size per
    size=$(stat -c %s "$file")
    if [ "$code" = 1 ]; then per=33; else per=49; fi
    if [ $(( (size - 23) % per )) -eq 0 ]; then echo "$(( (size - 23) / per )) ok"; else echo "? damaged"; fi
  fi
}

failed=0
dtm_ms="" prj_ms="" dtm_status="" dtm_code=""

say "Sample project '$id' laid out in $data"
if has dtmbuild && has facetgen; then
  has seamjoin || say "note: seamjoin is not built yet; a project of several strips cannot be joined."
  say "Running dtmbuild $id ..."
  rm -f -- "$data/err.log"
  t0=$(now_ns)
  DOS_ROOT="$root" "$qorv/dtmbuild" "$id"
  dtm_code=$?
  echo   # the programs' own last line has no line end
  dtm_ms=$(ms_since "$t0")
  dtm_status="$(status_of)"
  ok_status || failed=1
else
  say "dtmbuild cannot run yet: missing $(printf '%s ' "${missing[@]}")"
fi

# One step of the chain: runs program with its arguments when it is built;
# sets <var>_ms, <var>_code and <var>_status. A failure marks the demo
# failed (the steps that need its file are not started).
step() {
  local var="$1" prog="$2"
  shift 2
  if ! has "$prog"; then
    say "$prog cannot run yet: it is not built."
    return
  fi
  say "Running $prog $* ..."
  rm -f -- "$data/err.log"
  local t0 code
  t0=$(now_ns)
  DOS_ROOT="$root" "$qorv/$prog" "$@"
  code=$?
  echo
  printf -v "${var}_ms" '%s' "$(ms_since "$t0")"
  printf -v "${var}_code" '%s' "$code"
  printf -v "${var}_status" '%s' "$(status_of)"
  ok_status || failed=1
}

srf_ms="" grd_ms="" ctr_ms="" exp_ms=""
if [ "$failed" -eq 0 ] && [ -f "$data/${id}msh.dta" ]; then
  step srf surface "$id"
fi
if [ "$failed" -eq 0 ] && [ -f "$data/${id}srf.bin" ]; then
  # The grid from the surface replaces the sample's, so project drapes the
  # line work on the user's own ground.
  step grd gridgen "$id" 50
  step ctr contour "$id" 20
fi
step prj project "$id"
if [ -f "$data/${id}srf.bin" ] || [ -f "$data/${id}grd.bin" ]; then
  step exp dtmexport "$id"
fi

msh="$data/${id}msh.dxb"
prj="$data/${id}prj.dxb"
hdr="$data/${id}msh.dta"

say "=== Demo summary (project $id) ==="
if [ -n "$dtm_ms" ]; then
  if [ -f "$hdr" ]; then
    say "points read:       $(hdr_i32 "$hdr" 54) (of $(wc -l < "$sample/pnt.txt") lines in pnt.txt)"
    say "strips built:      $(hdr_i16 "$hdr" 52)"
  else
    say "points read:       no mesh header written"
  fi
  if [ -f "$msh" ]; then
    read -r edges state < <(dxb_count "$msh" 1)
    say "edges in msh.dxb:  $edges${state:+ ($state)}"
  else
    say "edges in msh.dxb:  no drawing written"
  fi
  say "dtmbuild took:     ${dtm_ms} ms (exit code $dtm_code), err.log $dtm_status"
fi
srf="$data/${id}srf.bin"
grd="$data/${id}grd.bin"
ctr="$data/${id}ctr.dxb"
if [ -n "$srf_ms" ]; then
  [ -f "$srf" ] && say "surface triangles: $(hdr_u32 "$srf" 12) on $(hdr_u32 "$srf" 8) points (srf.bin)"
  say "surface took:      ${srf_ms} ms (exit code $srf_code), err.log $srf_status"
fi
if [ -n "$grd_ms" ]; then
  [ -f "$grd" ] && say "grid nodes:        $(hdr_i16 "$grd" 150) rows x $(hdr_i16 "$grd" 152) columns (grd.bin)"
  say "gridgen took:      ${grd_ms} ms (exit code $grd_code), err.log $grd_status"
fi
if [ -n "$ctr_ms" ]; then
  [ -f "$ctr" ] && say "contours:          $(dxb_layers "$ctr") (ctr.dxb)"
  say "contour took:      ${ctr_ms} ms (exit code $ctr_code), err.log $ctr_status"
fi
if [ -n "$prj_ms" ]; then
  if [ -f "$prj" ]; then
    read -r pieces state < <(dxb_count "$prj" 21)
    say "pieces in prj.dxb: $pieces${state:+ ($state)} (from $(wc -l < "$sample/prj.dta") segments)"
  else
    say "pieces in prj.dxb: no drawing written"
  fi
  say "project took:      ${prj_ms} ms (exit code $prj_code), err.log $prj_status"
fi
if [ -n "$exp_ms" ]; then
  say "dtmexport took:    ${exp_ms} ms (exit code $exp_code), err.log $exp_status"
fi
say ""
say "Files made (in $data):"
shown_file() {   # label, file: one line when the file is there
  [ -f "$2" ] && printf '  %-34s %s\n' "$1" "$2"
}
shown_file "TIN edges (CAD DXB)" "$msh"
shown_file "surface file" "$srf"
shown_file "surface 3D faces (CAD DXB)" "$data/${id}srf.dxb"
shown_file "grid" "$grd"
shown_file "contours (CAD DXB)" "$ctr"
shown_file "contours (DXF)" "$data/${id}ctr.dxf"
shown_file "draped lines (CAD DXB)" "$prj"
shown_file "TIN as DXF 3D faces" "$data/${id}tin.dxf"
shown_file "TIN as LandXML 1.2" "$data/${id}tin.xml"
shown_file "TIN as Wavefront OBJ" "$data/${id}tin.obj"
shown_file "grid as GeoTIFF" "$data/${id}grd.tif"
shown_file "grid as ESRI ASCII grid" "$data/${id}grd.asc"
shown_file "contours as GeoPackage" "$data/${id}ctr.gpkg"
shown_file "draped lines as DXF" "$data/${id}prj.dxf"
shown_file "picture (SVG)" "$data/${id}view.svg"
shown_file "picture (PNG)" "$data/${id}view.png"
shown_file "run log of every program" "$data/${id}log.txt"
# --- The same ground through dtm, on ordinary files -------------------------
# The sample's points as a surveyor's export (comma-separated, a header line,
# northing before easting, a description), the breaklines and boundary as
# they are; dtm lays out its own project folder and names every file it made.
dtm_failed=""
site="$root/site"
if [ -x "$bin/dtm" ]; then
  rm -rf -- "$site" "$root/site.csv"
  awk 'BEGIN { print "Point,Northing,Easting,Elevation,Description" }
       NF >= 4 { printf "%s,%s,%s,%s,GND\n", $1, $3, $2, $4 }' "$sample/pnt.txt" > "$root/site.csv"
  say ""
  say "=== The same sample through dtm, from $root/site.csv ==="
  run_dtm() {
    [ -n "$dtm_failed" ] && return
    say ""
    say "\$ dtm $*"
    "$bin/dtm" "$@" || { dtm_failed="dtm $1 (exit code $?)"; failed=1; }
  }
  run_dtm build "$root/site.csv" --breaklines "$sample/flt.txt" --boundary "$sample/bnd.dta" --out "$site"
  run_dtm grid "$site" --spacing 50
  run_dtm contour "$site" --interval 20
  run_dtm drape "$site" "$sample/prj.dta"
  run_dtm view "$site"
  run_dtm info "$site"
  [ -n "$dtm_failed" ] && say "dtm failed at: $dtm_failed"
else
  say "dtm cannot run yet: it is not built."
fi

if [ -f "$data/${id}view.png" ]; then
  say ""
  say "Open this first: $data/${id}view.png"
  [ -f "$site/view.png" ] && say "(the same ground drawn by dtm view: $site/view.png)"
fi
if [ ${#missing[@]} -gt 0 ]; then
  say "still missing:     $(printf '%s ' "${missing[@]}")(not built in $bin yet)"
fi
if [ "$failed" -ne 0 ]; then
  say "The demo FAILED: see the err.log status above."
  exit 1
fi
exit 0
