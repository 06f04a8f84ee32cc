#!/usr/bin/env bash
# Installs what Quillmar needs, builds a release build and starts it. Arguments go to Quillmar.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j"$(nproc)"
exec "$root/build-release/quillmar" "$@"
