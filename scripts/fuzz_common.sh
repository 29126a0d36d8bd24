# Shared by fuzz.sh and fuzz_long.sh (sourced, not run): the build of the libFuzzer targets
# (clang, address + undefined sanitizers, undefined behaviour fatal) and each target's options.
build="${LEXORIA_FUZZ_BUILD:-build/fuzz}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fuzz_build() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DLEXORIA_FUZZ=ON -DLEXORIA_TESTS=OFF -DLEXORIA_BENCH=OFF >/dev/null
  fi
  targets=()
  for src in fuzz/*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
  ninja -C "$build" "${targets[@]}"
}

# The longest input a target is given: its "// fuzz-max-len: N" line, else 256 KB.
fuzz_max_len() {
  local line
  line=$(grep -m1 '^// fuzz-max-len:' "fuzz/$1.cpp" || true)
  if [ -n "$line" ]; then echo "${line#// fuzz-max-len: }"; else echo 262144; fi
}

# Seeds: the committed corpus of the target (fuzz/corpus/<target>), copied so runs never
# change it.
fuzz_seed() {
  mkdir -p "$2"
  if [ -d "fuzz/corpus/$1" ]; then cp -n "fuzz/corpus/$1/"* "$2/" 2>/dev/null || true; fi
}
