#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (CC=clang CXX=clang++ cmake -DQM_BUILD_FUZZ=ON, which builds
# them with ASan and UBSan) for SECONDS each:
#   bash tools/fuzz.sh BUILD_DIR SECONDS [TARGET...]
# Each starts from its seeds (fuzz/seeds/NAME, the inputs it once failed on in fuzz/regressions/NAME,
# and the repository files that fuzz/NAME.seeds lists by glob) with its dictionary (fuzz/NAME.dict) and
# its options (fuzz/NAME.options: max_len, timeout...). An input that fails is kept as
# BUILD_DIR/NAME-crash-..., to be added to fuzz/regressions/NAME once mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/Fuzz*; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi
status=0
for name in "${targets[@]}"; do
  f="$build/fuzz/$name"
  work=$(mktemp -d)
  for d in "$root/fuzz/seeds/$name" "$root/fuzz/regressions/$name"; do
    [ -d "$d" ] && cp -r "$d"/. "$work"/
  done
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while read -r pattern; do
      [ -z "$pattern" ] && continue
      for s in "$root"/$pattern; do [ -f "$s" ] && cp "$s" "$work"/; done
    done < "$root/fuzz/$name.seeds"
  fi
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$build/$name-" -print_final_stats=1)
  [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
  if [ -f "$root/fuzz/$name.options" ]; then
    while IFS='=' read -r key value; do
      key=$(echo "$key" | tr -d ' '); value=$(echo "${value:-}" | tr -d ' ')
      [[ -z "$key" || "$key" == \[* || "$key" == \#* ]] && continue
      args+=("-$key=$value")
    done < "$root/fuzz/$name.options"
  fi
  log="$build/$name.log"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$f" "${args[@]}" "$work" >"$log" 2>&1; then
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "-- $name: ${runs:-?} runs in ${seconds}s ($(( ${runs:-0} / seconds )) a second)"
  else
    echo "-- $name FAILED (the input is saved as $build/$name-*):"
    tail -n 60 "$log"
    status=1
  fi
  rm -rf "$work"
done
exit $status
