#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses it as a user would: a
# C++ program through find_package(zom), one through pkg-config, and a Java
# program through the installed JARs and -Djava.library.path. Each loads
# the sample. Usage: install_test.sh BUILD_DIR USER_SOURCES SAMPLE_DIR CXX
# JAVAC JAVA [SANITIZER_FLAGS]
set -euo pipefail
build=$1 sources=$2 samples=$3 cxx=$4 javac=$5 java=$6 san=${7:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zom-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for f in lib/libzom.so lib/libzom.so.2 lib/zom/qjactivex.so.2 lib/pkgconfig/zom.pc \
         lib/cmake/zom/zomConfig.cmake include/zom/viewer/viewer.h share/java/zomjava.jar \
         share/java/zomviewerjava.jar bin/qorzeq bin/qorzeq_cleanup bin/viewer_render bin/mesh2part \
         bin/zompagehost lib/zom/pagehost/npqorzeq.so lib/zom/plugstage.so bin/zomws bin/zomserver; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
soname=$(objdump -p "$prefix/lib/libzom.so" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libzom.so.2 ] || fail "libzom's soname is '$soname'"
for program in qorzeq zomws zomserver; do
  "$prefix/bin/$program" --help | grep -q "^usage: $program" || fail "the installed $program does not answer --help"
done

# The page host's set-up as the README writes it, through the installed
# link and with a relative picture folder; the launcher then runs from
# another folder.
(
  export ZOM_REGISTRY_DIR=$work/registry TMPDIR=$work/pages
  mkdir -p "$work/pages" "$work/pictures"
  cd "$work"
  "$prefix/bin/zompagehost" --register --picture-folder pictures >/dev/null || fail "--register failed"
  "$prefix/bin/zompagehost" --register-control "$prefix/bin/zompagehost" \
    || fail "--register-control through the installed link failed"
  cd /
  "$prefix/bin/qorzeq" "$samples/sample.asm" >/dev/null || fail "qorzeq from another folder failed"
  [ -s "$work/pictures/zeq_sample.asm.bmp" ] || fail "no picture in the registered folder"
) || exit 1

export LSAN_OPTIONS=suppressions=$sources/lsan.supp
run() {  # command...: must load the sample
  local out
  out=$(cd "$work" && "$@" 2>&1) || fail "$* failed: $out"
  case $out in *"loaded "*) ;; *) fail "$1 said: $out" ;; esac
  case $out in *"system directory"*) fail "$1 said: $out" ;; esac
  echo "$out"
}

# find_package(zom)
cmake -S "$sources" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "find_package(zom) failed"; }
cmake --build "$work/cmake-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "the find_package program does not build"; }
run "$work/cmake-build/use_zom" "$samples/sample.asm"

# pkg-config --cflags --libs zom
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs zom) || fail "pkg-config knows no zom"
# shellcheck disable=SC2086
"$cxx" -std=c++20 $san "$sources/use_zom.cpp" -o "$work/use_zom_pc" $flags -Wl,-rpath,"$prefix/lib" \
  || fail "the pkg-config program does not build"
run "$work/use_zom_pc" "$samples/sample.asm"

# Java: the JARs and the native library
jars=$prefix/share/java/zomjava.jar:$prefix/share/java/zomviewerjava.jar
"$javac" -d "$work/java" -cp "$jars" "$sources/UseZom.java" || fail "UseZom.java does not compile"
# In a sanitizer build the runtime must come before the VM's libraries.
java_env=()
[ -n "${ZOM_JAVA_PRELOAD:-}" ] && java_env=(env LD_PRELOAD="$ZOM_JAVA_PRELOAD" ASAN_OPTIONS=handle_segv=0:detect_leaks=0)
run "${java_env[@]}" "$java" -Djava.library.path="$prefix/lib" -cp "$jars:$work/java" UseZom "$samples/sample.prt"
echo "install test: passed ($prefix)"
