#!/bin/sh
# Installs the build into a scratch prefix and uses it as a user would: builds a project of its
# own against the installed CMake package, and an example copied out of the installed
# documentation against the engine's component alone (what libdriftfield-dev holds), and runs
# them; then starts the installed game from another folder and checks that its window opens
# with both models loaded. The layout is checked as the packages carry it: every installed
# program with its manual page, each package with its copyright file and changelog. The
# headers are checked as a user meets them: one folder per library and nothing else, no
# internal header among them, every declaration inside the engine's namespace, each header
# compiling on its own, and all of them together under strict warnings (the consumer).
#   installed_package.sh BUILD_DIR CONSUMER_SOURCE_DIR EXAMPLES_SOURCE_DIR SCRATCH_DIR SOURCE_DIR
set -eu
build=$1 consumer=$2 examples=$3 scratch=$4 source=$5
rm -rf "$scratch"
mkdir -p "$scratch/elsewhere"
prefix=$scratch/prefix
dev=$scratch/dev

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log" || fail "cmake --install"
cmake --install "$build" --prefix "$dev" --component dev > "$scratch/install-dev.log" ||
  fail "cmake --install --component dev"
docdir=$(sed -n 's/^CMAKE_INSTALL_DOCDIR:PATH=//p' "$build/CMakeCache.txt")
mandir=share/man
for file in games/driftfield games/driftfield-autoplay share/games/driftfield/disk.3ds \
    share/games/driftfield/nave.3ds share/applications/driftfield.desktop \
    share/icons/hicolor/128x128/apps/driftfield.png bin/3dsinfo bin/3dsinfo-meshes \
    "$docdir/examples/model_viewer/model_viewer.cpp"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# Each package's own documents, where a distribution looks for them.
for package in driftfield libdriftfield-dev; do
  for file in copyright changelog.Debian.gz; do
    [ -e "$prefix/share/doc/$package/$file" ] || fail "share/doc/$package/$file is not installed"
  done
done
# Every installed program has its manual page (packaging/man/<program>.<section>).
for program in "$prefix"/bin/* "$prefix"/games/*; do
  name=$(basename "$program")
  [ -n "$(find "$prefix/$mandir" -name "$name.[0-9].gz")" ] || fail "$name has no manual page"
done
# The engine's component holds the engine alone: no game, no game data.
[ ! -e "$dev/games" ] && [ ! -e "$dev/share/games" ] || fail "the engine's component holds the game"
[ -e "$dev/include/driftfield/Meshes/GLBaseMesh.h" ] || fail "the engine's component has no headers"
# The API reference, when the build makes it (doxygen found, DRIFTFIELD_DOCS on).
if grep -q '^DRIFTFIELD_DOCS:BOOL=ON$' "$build/CMakeCache.txt"; then
  [ -e "$prefix/$docdir/api/index.html" ] || fail "the API reference is not installed in $docdir/api"
fi

# The libraries' folders below Source/, and the headers each keeps to itself.
libraries=$(cd "$source/Source" && find . -name '*.h' -not -path '*/Internal/*' | sed 's|^\./||; s|/[^/]*$||' | sort -u)
for internal in $(cd "$source/Source" && find . -path '*/Internal/*.h' -exec basename {} \;); do
  [ -z "$(find "$prefix/include" -name "$internal")" ] || fail "the internal header $internal is installed"
done
python3 "$(dirname "$0")/check_public_headers.py" "$prefix/include" $libraries || fail "the installed headers"
# Each header on its own, as the first include of a user's unit (the consumer below compiles
# them all under strict warnings). A build without unity batches has done so already for every
# header whose own unit, Source/<folder>/<name>.cpp, includes it first, with no more than the
# headers of its library's layers in reach; the others are compiled here.
compile_flags="-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror -I$prefix/include $(pkg-config --cflags ode glfw3)"
(cd "$prefix/include" && find driftfield -name '*.h' | sort) > "$scratch/headers.txt"
unity=$(sed -n 's/^DRIFTFIELD_UNITY_BUILD:BOOL=//p' "$build/CMakeCache.txt")
: > "$scratch/alone.txt"
while read -r header; do
  unit=$source/Source/${header#driftfield/}
  unit=${unit%.h}.cpp
  if [ "$unity" = OFF ] && [ -f "$unit" ] && [ "$(grep -m1 '^#include' "$unit")" = "#include <$header>" ]; then
    continue
  fi
  echo "$header" >> "$scratch/alone.txt"
done < "$scratch/headers.txt"
# shellcheck disable=SC2086 # the flags are words
xargs -P "$(nproc)" -I HEADER sh -c "echo '#include <HEADER>' | c++ -x c++ $compile_flags - || { echo 'HEADER does not compile on its own'; exit 255; }" \
  < "$scratch/alone.txt" || fail "a header that does not compile on its own"
echo "$(wc -l < "$scratch/headers.txt") installed headers, each compiling on its own ($(wc -l < "$scratch/alone.txt") compiled here, the others first in their own units by the build)"

# <driftfield/Engine.h> includes every other installed header of the engine (the GDAL height
# source is a library of its own, which a program of the engine does not need), and the README's
# smallest program, which uses it, is the consumer's own (below its three lines of comment).
for header in $(grep -v -e '^driftfield/Engine.h$' -e '^driftfield/TerrainGDAL/' "$scratch/headers.txt"); do
  grep -q "^#include <$header>$" "$prefix/include/driftfield/Engine.h" || fail "Engine.h does not include $header"
done
awk '/^```cpp$/ { getline; if ($0 == "#include <driftfield/Engine.h>") { shown = 1 } }
     shown && /^```$/ { exit } shown { print }' "$source/README.md" > "$scratch/readme-program.cpp"
tail -n +4 "$consumer/main.cpp" | cmp -s - "$scratch/readme-program.cpp" ||
  fail "the README's smallest program is not tests/Package/consumer/main.cpp"

# A project that knows only the engine's component.
cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$dev" -DCMAKE_BUILD_TYPE=Release \
  > "$scratch/consumer-configure.log" 2>&1 || { cat "$scratch/consumer-configure.log"; fail "configuring against the package"; }
cmake --build "$scratch/consumer" > "$scratch/consumer-build.log" 2>&1 ||
  { cat "$scratch/consumer-build.log"; fail "building against the package"; }
output=$("$scratch/consumer/uses_driftfield" "$prefix/share/games/driftfield/nave.3ds") || fail "uses_driftfield: $output"
echo "$output"
echo "$output" | grep -q "nave.3ds: [1-9][0-9]* mesh objects" || fail "the model was not read"
echo "$output" | grep -q "^ball: fell 5\.[0-9] units in one second" || fail "the ball did not fall"

# The examples copied out of the installed documentation are configured as one project against
# the engine's component alone, and the ladder and the model viewer are built (without
# optimisation: the larger two take long to compile, and build alike) and run: the model viewer
# writes its screenshot, and each rung of the ladder draws the picture committed beside it.
cp -R "$prefix/$docdir/examples" "$scratch/examples"
cmake -S "$scratch/examples" -B "$scratch/examples-build" -DCMAKE_PREFIX_PATH="$dev" \
  > "$scratch/examples-configure.log" 2>&1 || { cat "$scratch/examples-configure.log"; fail "configuring the examples"; }
cmake --build "$scratch/examples-build" -j"$(nproc)" --target 01_window 02_model 03_terrain 04_falling_body \
  05_keys_and_mouse model_viewer > "$scratch/examples-build.log" 2>&1 ||
  { cat "$scratch/examples-build.log"; fail "building the examples against the package"; }
"$scratch/examples-build/model_viewer/model_viewer" --frames 2 --shot "$scratch/viewer.png" \
  "$prefix/share/games/driftfield/nave.3ds" || fail "the model viewer built against the package"
[ -s "$scratch/viewer.png" ] || fail "the model viewer wrote no screenshot"
model=$prefix/share/games/driftfield/nave.3ds
for rung in "01_window --frames 3" "02_model --frames 3 $model" "03_terrain --frames 3" \
    "04_falling_body --frames 150" "05_keys_and_mouse --frames 3 $model"; do
  name=${rung%% *} arguments=${rung#* }
  (cd "$scratch" && "$scratch/examples-build/$name/$name" --shot "$scratch/$name.png" $arguments) ||
    fail "$name built against the package"
  python3 "$(dirname "$0")/compare_pictures.py" "$scratch/$name.png" "$examples/$name/$name.png" ||
    fail "$name does not draw its picture"
done

# The installed tools run under their installed names.
"$prefix/bin/3dsinfo" "$prefix/share/games/driftfield/disk.3ds" | grep -q '"meshes"' || fail "3dsinfo"
"$prefix/games/driftfield-autoplay" --help | grep -q "usage" || fail "driftfield-autoplay"

# The window of process $1 whose whole title matches the pattern $2, or nothing.
window_of() {
  xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$2\".*/\1/p" | while read -r id; do
    if xprop -id "$id" _NET_WM_PID | grep -q "= $1\$"; then echo "$id"; fi
  done
}

# Starts the installed game from another folder, waits for its window titled as the pattern
# $1 says and a few of its frames, and stops it; what it wrote to stderr ends in
# $scratch/game.err. The game shows an error in its title ("Form1 - <message>").
run_game() {
  (cd "$scratch/elsewhere" && exec "$prefix/games/driftfield") > "$scratch/game.out" 2> "$scratch/game.err" &
  pid=$!
  tries=0
  until [ -n "$(window_of $pid "$1")" ]; do
    kill -0 $pid 2>/dev/null || { cat "$scratch/game.err" >&2; fail "the game ended before its window opened"; }
    tries=$((tries + 1))
    [ $tries -le 120 ] || { kill $pid; fail "no window after a minute"; }
    sleep 0.5
  done
  sleep 2
  kill -0 $pid 2>/dev/null || { cat "$scratch/game.err" >&2; fail "the game ended while it ran"; }
  # The shell reports the job it stopped; that is expected.
  { kill $pid && wait $pid; } 2>/dev/null || true
}

run_game Form1
[ ! -s "$scratch/game.err" ] || { cat "$scratch/game.err" >&2; fail "the game showed an error"; }
echo "the installed game opened its window from $scratch/elsewhere without an error"

# Without its disk the game says so: the check above does see a model that is not found.
mv "$prefix/share/games/driftfield/disk.3ds" "$scratch/disk.3ds"
run_game 'Form1 - [^"]*disk\.3ds[^"]*'
grep -q "disk.3ds" "$scratch/game.err" || fail "a missing disk.3ds went unreported"
echo "without disk.3ds it shows: $(cat "$scratch/game.err")"
rm -rf "$scratch"
