#!/usr/bin/env bash
# The demo: runs the whole job on the bundled sample project and tells the
# user what came out.
#
#   bash samples/demo.sh [builddir]        (make demo calls it with build)
#
# Lays out a drive root under <builddir>/demo: qorv/ holds the programs,
# qorv/data/ the sample as project "demo". Then runs dtmbuild demo (facetgen,
# then seamjoin) and project demo, and prints a summary. On a terminal the
# programs draw their panels as they run; without one (CI) they draw nothing
# and only the summary is printed. A program that is not built yet is named
# as missing and the demo ends with status 0; a program that fails makes the
# demo end with status 1.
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
for p in facetgen seamjoin dtmbuild project; do
  if [ -x "$bin/$p" ]; then
    cp -f -- "$bin/$p" "$qorv/$p"
  else
    missing+=("$p")
  fi
done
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
dtm_ms="" prj_ms="" dtm_status="" prj_status="" dtm_code="" prj_code=""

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

if has project; then
  say "Running project $id ..."
  rm -f -- "$data/err.log"
  t0=$(now_ns)
  DOS_ROOT="$root" "$qorv/project" "$id"
  prj_code=$?
  echo
  prj_ms=$(ms_since "$t0")
  prj_status="$(status_of)"
  ok_status || failed=1
else
  say "project cannot run yet: it is not built."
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
if [ -n "$prj_ms" ]; then
  if [ -f "$prj" ]; then
    read -r pieces state < <(dxb_count "$prj" 21)
    say "pieces in prj.dxb: $pieces${state:+ ($state)} (from $(wc -l < "$sample/prj.dta") segments)"
  else
    say "pieces in prj.dxb: no drawing written"
  fi
  say "project took:      ${prj_ms} ms (exit code $prj_code), err.log $prj_status"
fi
[ -f "$msh" ] && say "TIN drawing:       $msh"
[ -f "$prj" ] && say "draped lines:      $prj"
if [ ${#missing[@]} -gt 0 ]; then
  say "still missing:     $(printf '%s ' "${missing[@]}")(not built in $bin yet)"
fi
if [ "$failed" -ne 0 ]; then
  say "The demo FAILED: see the err.log status above."
  exit 1
fi
exit 0
