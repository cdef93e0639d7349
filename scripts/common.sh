# Shared by scripts/run and scripts/test: paths, section headers and the builds.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS caps the build and test jobs (default: every CPU).
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

section() { printf '\n== %s\n' "$*"; }

# configure DIR CMAKE-ARGS...: configures DIR (cheap when nothing changed).
configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja --log-level=WARNING "$@" >/dev/null
}

# build DIR CMAKE-ARGS...: configures DIR and builds it.
# A build directory that exists is reused, so a second run rebuilds only what changed.
build() {
  configure "$@"
  ninja -C "$1" -j"$jobs"
}

# The developer's builds (these and scripts/test's Debug build) treat warnings
# as errors; the Debian package's build does not.
release_dir=$root/build/release
# build_release [TARGET...]: the Release build, or only those of its targets.
build_release() {
  configure "$release_dir" -DCMAKE_BUILD_TYPE=Release -DLUMORIX_CONTENT_JOBS="$jobs" -DLUMORIX_WERROR=ON
  ninja -C "$release_dir" -j"$jobs" "$@"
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
    -DLUMORIX_NATIVE_BUILD="$release_dir" -DLUMORIX_WEB_DIR="$web_dir" -DLUMORIX_WERROR=ON
  # The datafiles as the studio made them; never a LUMORIX.CFG (the page keeps
  # the user's own in the browser).
  local f
  rm -rf "$web_dir/show"
  mkdir -p "$web_dir/show"
  for f in lumorix.dat CT-VOICE.DRV lumorix{1..8}.dat; do
    cp "$release_dir/content/show/$f" "$web_dir/show/"
  done
  # The screenshots that the player's AppStream entry names, published with it.
  "$root/scripts/screenshots" "$web_dir/screenshots" >/dev/null
  # The icons of the web app, made by the studio from the title picture, and the
  # page's own small one.
  mkdir -p "$web_dir/icons"
  cp "$release_dir/packaging/icons/32x32/lumorix.png" "$web_dir/icons/32.png"
  for f in 192 512; do
    "$release_dir/tools/studio/lumorix-studio" icon --size=$f "$release_dir/packaging/icons/title.png" \
      "$web_dir/icons/$f.png" >/dev/null
  done
  # The service worker keeps this build under a name of its own: the digest of
  # everything the page is made of.
  local digest
  digest=$(cd "$web_dir" && find . -type f ! -name sw.js -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
  sed "s/@LUMORIX_BUILD@/$digest/" "$root/src/host/web/page/sw.js" >"$web_dir/sw.js"
}

# The fuzz build (build/fuzz): clang, every library with the fuzzer's coverage
# and the sanitizers, only what the fuzz targets need.
fuzz_dir=$root/build/fuzz
build_fuzz() {
  CC=clang CXX=clang++ build "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORIX_FUZZ=ON -DLUMORIX_WERROR=ON \
    -DLUMORIX_TESTS=OFF -DLUMORIX_BENCH=OFF -DLUMORIX_CONTENT=OFF -DLUMORIX_WINDOW=OFF -DLUMORIX_RECORD=OFF
}

# The fuzz targets of the fuzz build, one path a line.
fuzz_targets() {
  find "$fuzz_dir/tests/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' | sort
}

# run_fuzzer TARGET SECONDS: one worker for that long. New inputs go to
# build/fuzz/corpus/NAME (the seed corpus in tests/fuzz/corpus/NAME is only
# read), a crash input to build/fuzz/artifacts/NAME/, the log to
# build/fuzz/NAME.log. Prints "NAME: RUNS runs, RATE a second, no crash"; when
# the target found something, the end of the log and "NAME: RUNS runs, RATE a
# second, stopped on a finding ...", and fails. RUNS are the inputs it ran
# (libFuzzer's final count, or its last progress line when it gave none).
run_fuzzer() {
  local target=$1 seconds=$2 name
  name=$(basename "$target")
  local work=$fuzz_dir/corpus/$name artifacts=$fuzz_dir/artifacts/$name log=$fuzz_dir/$name.log
  mkdir -p "$work" "$artifacts"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" -max_len=262144
              -timeout=10 -rss_limit_mb=2048)
  [[ -f "$root/tests/fuzz/dict/$name.dict" ]] && args+=(-dict="$root/tests/fuzz/dict/$name.dict")
  local corpora=("$work")
  [[ -d "$root/tests/fuzz/corpus/$name" ]] && corpora+=("$root/tests/fuzz/corpus/$name")
  local found=0
  "$target" "${args[@]}" "${corpora[@]}" >"$log" 2>&1 || found=1
  local runs rate
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  [[ -n "$runs" ]] || runs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  [[ -n "$rate" ]] || rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
  if ((found == 0)); then
    echo "$name: ${runs:-0} runs, ${rate:-?} a second, no crash"
  else
    tail -n 40 "$log"
    echo "$name: ${runs:-0} runs, ${rate:-?} a second, stopped on a finding; the input is in $artifacts"
    return 1
  fi
}
