#!/usr/bin/env bash
# The benchmark: whole programs on the max sample against the CGAL peer, and
# the stage micro-benchmarks.
#
#   bash bench/run.sh [builddir]        (make bench calls it with build)
#
# Env: BENCH_REPS (runs per measurement, default 7), BENCH_STAT=min or cpu to
# report the fastest run or the CPU time instead of the median wall time,
# BENCH_MICRO=0 to skip the micro-benchmarks, BENCH_MICRO_TIME (seconds per
# micro-benchmark, 0.2), BENCH_SCALE (the large project sizes, default
# 100000 1000000 10000000; 0 skips them).
#
# Prints, for 2000, 10000 and 32767 points of bench/data/pnt.txt, the wall
# time (median) and peak memory of dtmbuild and of the peer and their ratios;
# then project on the 1000 segments against reading its two inputs and
# writing its output once; then how dtmbuild's time grows with the points;
# then dtmbuild against the peer on large projects (bench/scale.sh).
# The targets are reported, never enforced: the script fails only when a
# program fails or cannot be built.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
reps="${BENCH_REPS:-7}"
data="$here/data"
sample="$repo/samples/terrain"

bash "$here/deps" || exit 1
tools="$build/bench"
if [ ! -x "$tools/dxb_compare" ] || [ ! -x "$tools/cgal_peer" ]; then
  # Configured before CGAL or Google Benchmark was there: configure again.
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDTM_BENCH=ON >/dev/null || exit 1
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" || exit 1
fi
for t in runstat io_floor cgal_peer dxb_compare; do
  [ -x "$tools/$t" ] || { echo "bench: $tools/$t was not built"; exit 1; }
done

bin="$build/bin"
work="$build/bench-run"
mkdir -p "$work"

missing=()
for p in facetgen seamjoin dtmbuild project; do [ -x "$bin/$p" ] || missing+=("$p"); done
have() { [ -x "$bin/$1" ]; }

# A drive root for project id: the programs linked into qorv/, data in
# qorv/data/.
lay_out() {
  local root="$work/$1"
  rm -rf -- "$root"
  mkdir -p "$root/qorv/data"
  for p in facetgen seamjoin dtmbuild project surface; do
    [ -x "$bin/$p" ] && ln -s "$bin/$p" "$root/qorv/$p"
  done
  echo "$root"
}

# Prints: time peak_kb code, the time being the median wall time of the runs,
# their fastest with BENCH_STAT=min, or the median CPU time (user + system of
# the whole tree) with BENCH_STAT=cpu; the last two are steadier on a machine
# that is busy with other work.
measure() {
  # The programs' run summaries (standard error) are not figures.
  "$tools/runstat" -n "$reps" "$@" 2>/dev/null |
    awk -v stat="${BENCH_STAT:-median}" '{ print (stat == "min" ? $2 : stat == "cpu" ? $5 : $1), "-", $3, $4 }'
}
case "${BENCH_STAT:-median}" in
  min) stat_text="fastest wall time" ;;
  cpu) stat_text="median CPU time" ;;
  *) stat_text="median wall time" ;;
esac

err_log() { tr -d '\r' < "$1/qorv/data/err.log" 2>/dev/null | head -c 200 | paste -sd ' ' -; }

dxb_lines() {   # line items of a drawing made of lines only
  local size; size=$(stat -c %s "$1" 2>/dev/null || echo 0)
  echo $(( size > 23 ? (size - 23) / 33 : 0 ))
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

failed=0
echo "Benchmark on $(nproc) cores, load $(cut -d ' ' -f 1-3 /proc/loadavg), $reps runs per figure ($stat_text, peak resident memory)."
if [ ${#missing[@]} -gt 0 ]; then
  echo "Not built yet: ${missing[*]} (their figures are left out)."
fi
echo

# --- dtmbuild against the peer -------------------------------------------------
declare -A dtm_ms peer_ms
row_fmt='%-22s %11s %11s %8s %11s %8s %7s %6s %7s %7s %7s\n'
printf "$row_fmt" "points" "dtmbuild" "facetgen" "peak MB" "peer" "peak MB" "time x" "mem x" "edges" "peer" "shared"

# One row: the peer, facetgen alone, then dtmbuild (facetgen and seamjoin) on
# the project laid out in root. Args: label key id root [fault file].
dtm_row() {
  local label="$1" key="$2" id="$3" root="$4" flt="${5:-}"
  local pnt="$root/qorv/data/${id}pnt.txt"
  read -r pm _ ppk pc < <(measure -- "$tools/cgal_peer" "$pnt" "$root/peer.dxb" $flt)
  [ "$pc" = 0 ] || { echo "peer failed on $label (exit $pc)"; failed=1; }
  peer_ms[$key]=$pm
  local pedges; pedges=$(dxb_lines "$root/peer.dxb")
  if ! have dtmbuild || ! have facetgen; then
    printf "$row_fmt" "$label" "-" "-" "-" "$pm ms" "$(mb "$ppk")" "-" "-" "-" "$pedges" "-"
    return
  fi
  read -r fm _ _ fc < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/facetgen" "$id")
  [ "$fc" = 0 ] || { echo "facetgen failed on $label: exit $fc, err.log: $(err_log "$root")"; failed=1; }
  read -r dm _ dpk dc < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/dtmbuild" "$id")
  local status; status="$(err_log "$root")"
  if [ "$dc" != 0 ] || [ "$status" != "1" ]; then
    echo "dtmbuild failed on $label: exit $dc, err.log: $status"
    failed=1
  fi
  dtm_ms[$key]=$dm
  local ours peer shared twice crossing share="-"
  if read -r ours peer shared twice crossing < <("$tools/dxb_compare" "$root/qorv/data/${id}msh.dxb" "$root/peer.dxb"); then
    share="$(awk -v s="$shared" -v p="$peer" 'BEGIN { if (p > 0) printf "%.1f%%", 100 * s / p; else print "-" }')"
    [ "$twice" = 0 ] || echo "note: msh.dxb of $label holds $twice edges twice"
    [ "$crossing" = 0 ] || echo "note: msh.dxb of $label holds $crossing pairs of crossing edges"
  fi
  printf "$row_fmt" "$label" "$dm ms" "$fm ms" "$(mb "$dpk")" "$pm ms" "$(mb "$ppk")" \
    "$(ratio "$dm" "$pm")" "$(ratio "$dpk" "$ppk")" "$(dxb_lines "$root/qorv/data/${id}msh.dxb")" "$pedges" "$share"
}

declare -A ids=([2000]=b2k [10000]=b10k [32767]=bmax)   # id + "m" + strip number: 8 characters at most
for n in 2000 10000 32767; do
  id="${ids[$n]}"
  root="$(lay_out "$id")"
  head -n "$n" "$data/pnt.txt" > "$root/qorv/data/${id}pnt.txt"
  dtm_row "$n" "$n" "$id" "$root"
done

# The bundled sample: breaklines and a boundary (the peer is constrained by
# the breaklines, and knows no boundary).
id=bsmp
root="$(lay_out "$id")"
for f in pnt.txt flt.txt bnd.dta; do cp "$sample/$f" "$root/qorv/data/${id}$f"; done
dtm_row "5000 sample+breaklines" sample "$id" "$root" "$root/qorv/data/${id}flt.txt"
echo "(dtmbuild runs facetgen, then seamjoin; \"facetgen\" is facetgen run alone; edges are DXB lines;"
echo " shared: the peer's Delaunay edges that dtmbuild's drawing holds too)"
echo

# --- surface against dtmbuild, and its -D surface against SciPy's Delaunay ----
# On the projects dtmbuild has just built: the time of surface (and of
# surface -D) beside dtmbuild's on the same 32767 points; then, for both
# samples, the -D surface checked by tests/surface/surface_check.py.
if have surface && [ -n "${dtm_ms[32767]:-}" ]; then
  root="$work/bmax"
  read -r sm _ spk sc < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/surface" bmax 2>/dev/null)
  [ "$sc" = 0 ] || { echo "surface failed: exit $sc, err.log: $(err_log "$root")"; failed=1; }
  read -r sdm _ _ sdc < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/surface" bmax -D 2>/dev/null)
  [ "$sdc" = 0 ] || { echo "surface -D failed: exit $sdc, err.log: $(err_log "$root")"; failed=1; }
  echo "surface on 32767 points: $sm ms (peak $(mb "$spk") MB), -D $sdm ms; dtmbuild ${dtm_ms[32767]} ms;" \
       "surface / dtmbuild = $(ratio "$sm" "${dtm_ms[32767]}"), -D $(ratio "$sdm" "${dtm_ms[32767]}") (target <= 0.3)"
  check="$repo/tests/surface/surface_check.py"
  for id in bmax bsmp; do
    root="$work/$id"
    DOS_ROOT="$root" "$root/qorv/surface" "$id" -D </dev/null >/dev/null 2>&1 || { echo "surface -D failed on $id"; failed=1; continue; }
    /usr/bin/python3 "$check" "$root/qorv/data/${id}srf.bin" "$root/qorv/data/${id}pnt.txt" --json |
      /usr/bin/python3 -c 'import json, sys; r = json.load(sys.stdin); print("%s -D: %d triangles, %d unconstrained edges, %d fail the empty circle (target 0); %d points not survey points; 5th percentile of the smallest angle %.2f deg, Delaunay of the same points %.2f deg (over the same ground %.2f deg)" % (sys.argv[1], r["triangles"], r["unconstrained_edges"], r["empty_circle_failures"], r["not_survey_points"], r["p5_min_angle"], r["p5_min_angle_delaunay"], r["p5_min_angle_delaunay_same_ground"]))' "$id" ||
      failed=1
  done
else
  echo "surface: not built yet (or dtmbuild not measured)"
fi
echo

# --- project against reading and writing once ---------------------------------
if have project; then
  id=bprj
  root="$(lay_out "$id")"
  cp "$data/grd.bin" "$root/qorv/data/${id}grd.bin"
  cp "$data/prj.dta" "$root/qorv/data/${id}prj.dta"
  read -r jm _ jpk jc < <(measure -e "DOS_ROOT=$root" -- "$root/qorv/project" "$id")
  status="$(err_log "$root")"
  if [ "$jc" != 0 ] || [ "$status" != "1" ]; then echo "project failed: exit $jc, err.log: $status"; failed=1; fi
  out="$root/qorv/data/${id}prj.dxb"
  size=$(stat -c %s "$out" 2>/dev/null || echo 0)
  read -r fm _ _ fc < <(measure -- "$tools/io_floor" "$root/qorv/data/${id}grd.bin" "$root/qorv/data/${id}prj.dta" "$root/floor.out" "$size")
  [ "$fc" = 0 ] || { echo "io_floor failed (exit $fc)"; failed=1; }
  echo "project, $(wc -l < "$data/prj.dta") segments: $jm ms, peak $(mb "$jpk") MB, $(( size > 23 ? (size - 23) / 49 : 0 )) pieces"
  echo "read both inputs + write the output once: $fm ms; project / floor = $(ratio "$jm" "$fm") (target <= 3)"
else
  echo "project: not built yet"
fi
echo

# --- dtmexport against dtmbuild ----------------------------------------------
. "$here/export.sh"
echo

# --- targets and growth --------------------------------------------------------
if [ -n "${dtm_ms[32767]:-}" ]; then
  r=$(ratio "${dtm_ms[32767]}" "${peer_ms[32767]}")
  echo "dtmbuild / peer on 32767 points: time x$r (target <= 1.5 on 15 cores)"
  g=$(ratio "${dtm_ms[32767]}" "${dtm_ms[2000]}")
  pg=$(ratio "${peer_ms[32767]}" "${peer_ms[2000]}")
  echo "growth 2000 -> 32767 points (x16.4): dtmbuild time x$g, peer time x$pg"
  awk -v a="${dtm_ms[2000]}" -v b="${dtm_ms[10000]}" -v c="${dtm_ms[32767]}" 'BEGIN {
    printf "dtmbuild per point: %.1f us (2000), %.1f us (10000), %.1f us (32767)\n", a * 1000 / 2000, b * 1000 / 10000, c * 1000 / 32767 }'
fi
echo

# --- large projects -------------------------------------------------------------
if [ "${BENCH_SCALE:-}" != 0 ]; then
  . "$here/scale.sh"
  echo
fi

# --- gridgen and contour against GDAL -------------------------------------------
bash "$here/surface_products.sh" "$build" || failed=1
echo

# --- stage micro-benchmarks ----------------------------------------------------
if [ "${BENCH_MICRO:-1}" != 0 ]; then
  any=0
  for b in bench_facetgen bench_seamjoin bench_project; do
    if [ -x "$tools/$b" ]; then
      any=1
      echo "== $b"
      # Through a pipe: on a terminal the programs' screen code would draw.
      "$tools/$b" --benchmark_min_time="${BENCH_MICRO_TIME:-0.2}" </dev/null 2>&1 | cat
      [ "${PIPESTATUS[0]}" = 0 ] || { echo "$b failed"; failed=1; }
    fi
  done
  [ "$any" = 1 ] || echo "No stage micro-benchmarks built yet (they need facetgen_core, seamjoin_core, project_core)."
fi

exit "$failed"
