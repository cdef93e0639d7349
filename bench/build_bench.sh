#!/bin/bash
# The time of a whole content build: from an empty render cache, then again with
# a full one. By default on two cores (taskset -c 0,1) with two renders at once,
# as the build's budget is stated: under 4 minutes from empty, under 5 s from full.
#
#   bench/build_bench.sh [STUDIO] [CORES]
#     STUDIO  the lumorix-studio binary (default: build/tools/studio/lumorix-studio)
#     CORES   a taskset CPU list (default: 0,1)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
studio=${1:-$here/build/tools/studio/lumorix-studio}
cores=${2:-0,1}
jobs=$(( $(echo "$cores" | tr ',' '\n' | wc -l) ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$cores" "$studio" build "$work/show" --content="$here/content" --cache="$work/cache" --jobs="$jobs" \
    2>"$work/log.txt"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "lumorix-studio build on cores $cores, $jobs renders at once"
empty=$(run)
echo "  empty cache: ${empty} s"
full=$(run)
echo "  full cache:  ${full} s"
grep -E 'heap|picture' "$work/log.txt" | sed 's/^/  /'
