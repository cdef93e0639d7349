#!/bin/bash
# The time of a whole content build: from an empty render cache, then again with
# a full one. By default on two cores (taskset -c 0,1) with the studio's own
# job count (three POV-Ray processes for each CPU it may use), as the build's
# budget is stated: within 45 s from empty, under 5 s from full.
#
#   bench/build_bench.sh [STUDIO] [CORES] [JOBS]
#     STUDIO  the lumorix-studio binary (default: build/release/tools/studio/lumorix-studio)
#     CORES   a taskset CPU list (default: 0,1)
#     JOBS    POV-Ray processes at once (default: the studio's own choice)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
studio=${1:-$here/build/release/tools/studio/lumorix-studio}
cores=${2:-0,1}
jobs=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$cores" "$studio" build "$work/show" --content="$here/content" --cache="$work/cache" \
    ${jobs:+--jobs="$jobs"} 2>"$work/log.txt"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "lumorix-studio build on cores $cores, ${jobs:-the default number of} renders at once"
empty=$(run)
echo "  empty cache: ${empty} s"
grep -E 'POV-Ray runs' "$work/log.txt" | sed 's/^/  /'
full=$(run)
echo "  full cache:  ${full} s"
grep -E 'heap|picture' "$work/log.txt" | sed 's/^/  /'
