# dtmexport against dtmbuild on the same project: sourced by run.sh, whose
# helpers (lay_out, measure, have, ratio, mb, err_log) and settings it uses.
#
# Lays out the 32767 points of bench/data with its line work, builds the
# whole chain once (dtmbuild, surface, gridgen at its chosen spacing,
# contour every 10 m, project on that grid), then measures dtmbuild and
# dtmexport writing every format, side by side in one run. Target: dtmexport
# takes at most dtmbuild's time.
export_bench() {
  local need
  for need in dtmbuild surface gridgen contour project dtmexport; do
    have "$need" || { echo "dtmexport: $need not built yet"; return 0; }
  done
  local id=bexp root
  root="$(lay_out "$id")"
  for p in surface gridgen contour dtmexport; do ln -sf "$bin/$p" "$root/qorv/$p"; done
  cp "$data/pnt.txt" "$root/qorv/data/${id}pnt.txt"
  cp "$data/prj.dta" "$root/qorv/data/${id}prj.dta"
  local step
  for step in "dtmbuild $id" "surface $id" "gridgen $id" "contour $id 10" "project $id"; do
    # shellcheck disable=SC2086
    if ! DOS_ROOT="$root" "$root/qorv/"$step </dev/null >/dev/null 2>&1; then
      echo "dtmexport: the chain failed at $step: $(err_log "$root")"
      failed=1
      return 0
    fi
  done
  read -r dm _ dpk dc < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/dtmbuild" "$id" 2>/dev/null)
  read -r em _ epk ec < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/dtmexport" "$id" 2>/dev/null)
  if [ "$dc" != 0 ] || [ "$ec" != 0 ]; then
    echo "dtmexport: a run failed (dtmbuild exit $dc, dtmexport exit $ec, err.log: $(err_log "$root"))"
    failed=1
    return 0
  fi
  local d="$root/qorv/data" rows cols
  rows=$(od -An -t d2 -j 150 -N 2 "$d/${id}grd.bin" | tr -d ' ')
  cols=$(od -An -t d2 -j 152 -N 2 "$d/${id}grd.bin" | tr -d ' ')
  local bytes=0 f
  for f in tin.dxf tin.xml tin.obj grd.tif grd.asc ctr.gpkg prj.dxf view.png view.svg; do
    bytes=$(( bytes + $(stat -c %s "$d/${id}$f" 2>/dev/null || echo 0) ))
  done
  echo "dtmexport, all 9 formats of 32767 points (surface of $(od -An -t u4 -j 12 -N 4 "$d/${id}srf.bin" | tr -d ' ')" \
       "triangles, grid ${rows} x ${cols}, $(LC_ALL=C grep -a -o $'\x81CONTOUR' "$d/${id}ctr.dxb" | wc -l) contours," \
       "$(( bytes / 1048576 )) MB written): $em ms, peak $(mb "$epk") MB"
  echo "dtmbuild on the same project: $dm ms; dtmexport / dtmbuild = $(ratio "$em" "$dm") (target <= 1.0)"
}
export_bench
