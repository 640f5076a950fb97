#!/usr/bin/env bash
# Installs a build into a fresh prefix and builds README's library example (its main.cpp and
# CMakeLists.txt, taken from README.md) against it with find_package; the program must print
# exactly "run();\n". Also runs the installed vnsift and vnsift-host from the prefix.
#   installed_package.sh SOURCE_DIR BUILD_DIR LIBDIR CXX_COMPILER GENERATOR
set -euo pipefail
source_dir=$1 build_dir=$2 libdir=$3 cxx=$4 generator=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/vnsift-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "installed package: $*"; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
for f in bin/vnsift bin/vnsift-host "$libdir/vnsift/VNSIFT.PPP" "$libdir/vnsift/ReadmeVNSIFT.txt" \
         share/man/man1/vnsift.1.gz include/vnsift/vnsift.h "$libdir/libvnwin.so" \
         "$libdir/cmake/vnsift/vnsiftConfig.cmake" "$libdir/cmake/vnsift/vnsiftConfigVersion.cmake"; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for layer in base lex macros expr directives pass api; do
  [ -e "$prefix/$libdir/libvnsift_$layer.a" ] || fail "the archive of the $layer layer is not installed"
done

# The example as README shows it: indented code blocks of the library section.
app=$work/app
mkdir -p "$app"
sed -n '/^    #include <vnsift\/vnsift.h>/,/^    }$/p' "$source_dir/README.md" | sed 's/^    //' >"$app/main.cpp"
sed -n '/^    cmake_minimum_required/,/^    target_link_libraries(app/p' "$source_dir/README.md" | sed 's/^    //' \
  >"$app/CMakeLists.txt"
grep -q 'vnsift::filter' "$app/main.cpp" || fail "README.md shows no example program"
grep -q 'find_package(vnsift REQUIRED)' "$app/CMakeLists.txt" || fail "README.md shows no CMakeLists.txt"

cmake -S "$app" -B "$app/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the example does not configure"; }
cmake --build "$app/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the example does not build"; }
"$app/build/app" >"$work/out" || fail "the example exited with $?"
printf 'run();\n' | cmp -s - "$work/out" || { od -c "$work/out"; fail "the example printed something else"; }

# The installed programs find their shared library, and vnsift-host its module, from the prefix.
printf '#ifdef DEBUG\nlog();\n#endif\nrun();\n' >"$work/input.c"
out=$("$prefix/bin/vnsift" -UDEBUG "$work/input.c") || fail "the installed vnsift failed"
[ "$out" = "run();" ] || fail "the installed vnsift printed: $out"
# No VNSIFT.cfg beside the installed module: no options, the text comes back as it is.
"$prefix/bin/vnsift-host" --report "$work/report" "$work/input.c" >"$work/host.out" ||
  { cat "$work/report"; fail "the installed vnsift-host failed"; }
cmp -s "$work/input.c" "$work/host.out" || fail "the installed vnsift-host gave another text"
echo "installed package: the example printed run(); the installed programs work"
