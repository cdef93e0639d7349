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

# The WebAssembly build (build/wasm) and the page it puts together (build/web),
# with the datafiles and the text-mode font of the Release build: build_release
# first.
wasm_dir=$root/build/wasm
web_dir=$root/build/web
build_web() {
  # Debian's emcc runs its optimiser on Node.js with Debian's own modules (acorn).
  NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} build "$wasm_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" \
    -DLUMORIX_NATIVE_BUILD="$release_dir" -DLUMORIX_WEB_DIR="$web_dir"
  # The datafiles as the studio made them; never a LUMORIX.CFG (the page keeps
  # the user's own in the browser).
  local f
  rm -rf "$web_dir/show"
  mkdir -p "$web_dir/show"
  for f in lumorix.dat CT-VOICE.DRV lumorix{1..8}.dat; do
    cp "$release_dir/content/show/$f" "$web_dir/show/"
  done
}
