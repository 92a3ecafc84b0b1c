#!/usr/bin/env bash
# The programs' command lines as a user meets them: --help answers with the
# usage and 0, an unknown option is a usage error that touches nothing, and
# mesh2part's failures give their reason and leave nothing behind.
# Usage: programs_test.sh QORZEQ QORZEQ_CLEANUP ZOMPAGEHOST VIEWER_RENDER MESH2PART
set -uo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/zom-programs-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what, expected status, expected start of output ("" any), command...
  local what=$1 want=$2 start=$3 out rc; shift 3
  out=$(cd "$work" && "$@" 2>&1); rc=$?
  if [ "$rc" != "$want" ] || [ "${out#"$start"}" = "$out" -a -n "$start" ]; then
    echo "FAIL: $what: status $rc (want $want): $out"
    failures=$((failures + 1))
  fi
  case $out in *"system directory not found"*) echo "FAIL: $what: $out"; failures=$((failures + 1)) ;; esac
}
export TMPDIR=$work/tmp ZOM_REGISTRY_DIR=$work/registry
mkdir -p "$TMPDIR"
echo page >"$TMPDIR/zeq_kept.prt.html"
names=(qorzeq qorzeq_cleanup zompagehost viewer_render mesh2part)
i=0
for p in "$@"; do
  n=${names[$i]}; i=$((i + 1))
  check "$n --help" 0 "usage: $n" "$p" --help
  usage=2
  [ "$n" = zompagehost ] && usage=1
  check "$n --bogus" $usage "" "$p" --bogus
  check "$n -x" $usage "" "$p" -x x.prt
done
[ -e "$TMPDIR/zeq_kept.prt.html" ] || { echo "FAIL: a page was deleted by --help or --bogus"; failures=$((failures + 1)); }
[ -e "$work/registry" ] && { echo "FAIL: an option was acted on (registry written)"; failures=$((failures + 1)); }

mesh2part=$5
check "qorzeq without argument" 2 "qorzeq: no location given" "$1"
check "qorzeq of a missing file" 3 "qorzeq: $work/none.prt: No such file or directory" "$1" "$work/none.prt"
check "qorzeq of a folder" 3 "qorzeq: $work: is a folder" "$1" "$work"
echo model >"$work/m.prt"
check "qorzeq without a registry" 1 "qorzeq: cannot open" env -u ZOM_REGISTRY_DIR "$1" "$work/m.prt"
check "mesh2part of a missing input" 1 "mesh2part: missing.stl: No such file or directory" \
  "$mesh2part" missing.stl "$work" part
printf 'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n' >"$work/t.stl"
mkdir -p "$work/out"
check "mesh2part of an empty name" 2 "mesh2part: the name" "$mesh2part" "$work/t.stl" "$work/out" ""
check "mesh2part of a name with a slash" 2 "mesh2part: the name" "$mesh2part" "$work/t.stl" "$work/out" a/b
# Names the file layer takes as no part name (it would write them without
# versions) are refused with the reason.
for name in "my part" " x" "Été" "Über" "-a" "a.b" "abcdefghijabcdefghijabcdefghij12"; do
  check "mesh2part of the name \"$name\"" 2 "mesh2part: the name \"$name\" is no part name: it " \
    "$mesh2part" "$work/t.stl" "$work/out" "$name"
done
check "mesh2part at a release it cannot write" 1 "mesh2part: cannot write $work/out/r5.prt" \
  "$mesh2part" --release 5 "$work/t.stl" "$work/out" r5
left=$(cd "$work/out" && ls -A)
[ -z "$left" ] || { echo "FAIL: left behind: $left"; failures=$((failures + 1)); }
# Part names are written in numbered versions and open by their bare name.
mkdir -p "$work/pictures"
for name in Upper a-b a_b abcdefghijabcdefghijabcdefghij1; do
  lower=$(printf '%s' "$name" | tr A-Z a-z)
  for version in 1 2; do
    check "mesh2part of the name $name, version $version" 0 "$work/out/$lower.prt.$version" \
      "$mesh2part" "$work/t.stl" "$work/out" "$name"
  done
  check "viewer_render of $lower.prt" 0 "$work/pictures/$lower.prt.tif" \
    "$4" "$work/out/$lower.prt" "$work/pictures" 64 48
done
check "viewer_render into a missing folder" 1 \
  "viewer_render: $work/none/upper.prt.tif not written: the folder $work/none does not exist" \
  "$4" "$work/out/upper.prt" "$work/none" 64 48
# The sample in a folder outside ASCII is written silently, and its
# pictures' paths are all viewer_render prints on standard output.
folder="$work/Ünïcødé"
mkdir -p "$folder"
out=$(cd "$work" && "$mesh2part" --sample "$folder" 2>&1)
[ $? = 0 ] && [ -z "$out" ] || { echo "FAIL: mesh2part --sample into $folder: $out"; failures=$((failures + 1)); }
for doc in sample.prt sample.asm sample.drw; do
  out=$(cd "$work" && "$4" "$folder/$doc" "$folder" 64 48 2>/dev/null)
  want=$(printf '%s\n' "$folder/$doc.tif" "$folder/$doc.bmp" "$folder/$doc-raster.tif")
  [ "$out" = "$want" ] || { echo "FAIL: viewer_render $folder/$doc printed: $out"; failures=$((failures + 1)); }
done
echo "programs test: $failures failed"
[ "$failures" = 0 ]
