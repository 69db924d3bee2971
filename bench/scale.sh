# dtmbuild against the peer on large projects: sourced by run.sh, whose
# helpers (lay_out, measure, have, ratio, mb, err_log) and settings it uses.
#
# Projects from ../shared/tools/gen_terrain.py (real terrain, seed 5;
# DTM_SHARED names another shared folder) at the sizes of BENCH_SCALE
# (default 100000 1000000 10000000), made once and kept under the bench
# work folder. For each size: the peer; dtmbuild on every
# processor, on one (DTM_JOBS=1) and on two cores (taskset, DTM_JOBS=2);
# facetgen alone on every processor and on one; seamjoin's share is
# dtmbuild's time less facetgen's. Then the time per point and its growth
# from the smallest size to the largest. Runs per figure: BENCH_REPS up to
# 100000 points, at most 3 up to a million, 1 beyond (3 for dtmbuild and
# the peer), each on a clean project.

# The project as it was laid out, on the disk: its point file and nothing
# that a run wrote (a run that replaces the files of the one before pays
# for giving their space back, the peer as well as dtmbuild).
clean_project() {
  find "$1/qorv/data" -mindepth 1 ! -name "${2}pnt.txt" -delete
  rm -f -- "$1/peer.dxb"
  sync
}

# measure with N runs, each on a clean project: the median time, the
# largest peak and the last exit code, as measure prints them.
fresh() {
  local n=$1 root=$2 id=$3 i m p c=0 peak=0
  shift 3
  local times=()
  for ((i = 0; i < n; i++)); do
    clean_project "$root" "$id"
    read -r m _ p c < <(reps=1 measure "$@")
    times+=("$m")
    [ "$p" -gt "$peak" ] && peak=$p
  done
  printf '%s\n' "${times[@]}" | sort -g |
    awk -v pk="$peak" -v c="$c" '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2), "-", pk, c }'
}

scale_bench() {
  local gen="${DTM_SHARED:-$repo/../shared}/tools/gen_terrain.py"
  if [ ! -f "$gen" ]; then
    echo "scale: $gen not found (the terrain generator); figures left out"
    return 0
  fi
  have dtmbuild && have facetgen || { echo "scale: dtmbuild not built yet"; return 0; }
  local sizes="${BENCH_SCALE:-100000 1000000 10000000}"
  local fmt='%-9s %10s %10s %10s %10s %10s %9s %9s %7s %7s %8s\n'
  echo "Large projects (terrain, no line work): wall time, peak MB of the whole process tree"
  printf "$fmt" "points" "dtmbuild" "1 thread" "2 cores" "facetgen" "fg 1 thr" "peak MB" "peer" "peak MB" "time x" "mem x"
  declare -gA scale_ms scale_fg1 scale_sj1
  local n id root dm dpk dc d1 d2 fm f1 pm ppk pc two
  for n in $sizes; do
    local src="$work/scale-data/$n"
    if [ ! -s "$src/pnt.txt" ]; then
      mkdir -p "$src"
      /usr/bin/python3 "$gen" --points "$n" --seed 5 "$src" >/dev/null || { echo "scale: gen_terrain failed at $n"; failed=1; continue; }
    fi
    local r="$reps"
    [ "$n" -gt 100000 ] && [ "$r" -gt 3 ] && r=3
    # The ratio to the peer is the figure that counts: beyond 1 000 000
    # points dtmbuild and the peer run three times each (the median), the
    # other rows once.
    local rp="$r"
    [ "$n" -gt 1000000 ] && { r=1; rp=$(( reps < 3 ? reps : 3 )); }
    id=bsc
    root="$(lay_out "$id")"
    ln -s "$src/pnt.txt" "$root/qorv/data/${id}pnt.txt"
    read -r pm _ ppk pc < <(fresh "$rp" "$root" "$id" -- "$tools/cgal_peer" "$root/qorv/data/${id}pnt.txt" "$root/peer.dxb")
    [ "$pc" = 0 ] || { echo "scale: peer failed at $n (exit $pc)"; failed=1; }
    read -r dm _ dpk dc < <(fresh "$rp" "$root" "$id" -e "DOS_ROOT=$root" -- "$root/qorv/dtmbuild" "$id")
    if [ "$dc" != 0 ] || [ "$(err_log "$root")" != "1" ]; then
      echo "scale: dtmbuild failed at $n: exit $dc, err.log: $(err_log "$root")"
      failed=1
      continue
    fi
    read -r d1 _ _ _ < <(fresh "$r" "$root" "$id" -e "DOS_ROOT=$root" -e DTM_JOBS=1 -- "$root/qorv/dtmbuild" "$id")
    two="-"
    if command -v taskset >/dev/null; then
      read -r d2 _ _ _ < <(fresh "$r" "$root" "$id" -e "DOS_ROOT=$root" -e DTM_JOBS=2 -- "$(command -v taskset)" -c 0,1 "$root/qorv/dtmbuild" "$id")
      two="$d2 ms"
    fi
    read -r fm _ _ _ < <(fresh "$r" "$root" "$id" -e "DOS_ROOT=$root" -- "$root/qorv/facetgen" "$id")
    read -r f1 _ _ _ < <(fresh "$r" "$root" "$id" -e "DOS_ROOT=$root" -e DTM_JOBS=1 -- "$root/qorv/facetgen" "$id")
    scale_ms[$n]=$dm
    scale_fg1[$n]=$f1
    scale_sj1[$n]=$(awk -v a="$d1" -v b="$f1" 'BEGIN { print (a > b ? a - b : 0) }')
    printf "$fmt" "$n" "$dm ms" "$d1 ms" "$two" "$fm ms" "$f1 ms" "$(mb "$dpk")" "$pm ms" "$(mb "$ppk")" \
      "$(ratio "$dm" "$pm")" "$(ratio "$dpk" "$ppk")"
    rm -rf -- "$root"
  done
  echo "(time x, mem x: dtmbuild on every processor against the peer; targets: 1 000 000 points time <= 0.7,"
  echo " 10 000 000 time <= 0.5 and memory <= 0.1)"
  local first="" last=""
  for n in $sizes; do
    [ -n "${scale_ms[$n]:-}" ] || continue
    awk -v n="$n" -v a="${scale_ms[$n]}" -v f="${scale_fg1[$n]}" -v s="${scale_sj1[$n]}" 'BEGIN {
      printf "%9d points: dtmbuild %.2f us a point; one thread: facetgen %.2f us, seamjoin %.2f us\n", n, a * 1000 / n, f * 1000 / n, s * 1000 / n }'
    [ -n "$first" ] || first=$n
    last=$n
  done
  if [ -n "$first" ] && [ "$first" != "$last" ]; then
    awk -v n0="$first" -v n1="$last" -v a="${scale_ms[$first]}" -v b="${scale_ms[$last]}" 'BEGIN {
      printf "growth of the time a point from %d to %d points: x%.2f (target < 1.3)\n", n0, n1, (b / n1) / (a / n0) }'
  fi
}
scale_bench
