# Shared by scripts/run and scripts/test: paths, section headers and the builds.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS caps the build and test jobs (default: every CPU).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

section() { printf '\n== %s\n' "$*"; }

# build DIR CMAKE-ARGS...: configures DIR (cheap when nothing changed) and builds it.
# A build directory that exists is reused, so a second run rebuilds only what changed.
build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja --log-level=WARNING "$@" >/dev/null
  ninja -C "$dir" -j"$jobs"
}

release_dir=$root/build/release
build_release() {
  build "$release_dir" -DCMAKE_BUILD_TYPE=Release -DLUMORIX_CONTENT_JOBS="$jobs"
}
