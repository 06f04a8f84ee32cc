#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: the unit tests, the unit
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzz
# target, a start of the program under Xvfb, its CPU use at rest, and end-to-end scenarios driven
# with xdotool. First and after the release build, a check that every include goes down the layers
# and the core has no Qt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${QM_FUZZ_SECONDS:-15}
bash "$root/tools/deps.sh" test

echo "== layers: no include goes up, the core has no Qt"
python3 "$root/tools/check-layers.py"

echo "== sanitizer build (ASan + UBSan)"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON \
  -DQM_BUILD_GUI=OFF -DQM_WERROR=ON >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

echo "== fuzz targets with ASan and UBSan (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_BUILD_GUI=OFF -DQM_BUILD_TESTS=OFF -DQM_BUILD_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs"
bash "$root/tools/fuzz.sh" "$root/build-fuzz" "$fuzz_seconds"

echo "== release build and program start under Xvfb"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON \
  -DQM_BUILD_BENCH=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
python3 "$root/tools/check-layers.py" "$root/build"
bash "$root/tools/smoke-gui.sh" "$root/build/quillmar"
echo "== the program at rest: a focused document window with a blinking caret"
bash "$root/tools/measure-idle.sh" "$root/build/quillmar" 10 5
bash "$root/tools/e2e-gui.sh" "$root/build"
echo "== text beyond the Western code page through the binary (codings, LibreOffice RTF, PDF)"
python3 "$root/tools/check-text-codings.py" "$root/build"

echo "== unit tests"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
