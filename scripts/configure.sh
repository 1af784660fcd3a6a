# Sourced by the build scripts: configures one of the project's two builds
# and leaves its folder in ZV_BUILD_DIR.
#   zv_configure normal     gcc, in build/ (the build the README and the tests use)
#   zv_configure sanitize   clang with AddressSanitizer, UndefinedBehaviorSanitizer and
#                           libFuzzer's coverage hooks, in build-asan/ (tests and fuzz targets);
#                           also sets the sanitizers' options for what runs after it
zv_configure() {
  local root builddir
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ "$1" = "sanitize" ]; then
    builddir="$root/build-asan"
    args+=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZV_FUZZ=ON -DZV_BENCH=OFF)
    # clang 14's leak checker crashed at exit in a test program ("Tracer caught
    # signal 11" in its scan of the dynamic TLS ranges it records through
    # __tls_get_addr). Without that hook the blocks are still scanned as heap
    # memory reached from each thread's TLS, so no leak hides.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  else
    builddir="$root/build"
  fi
  # A folder configured for a clone in another place (this one before it was
  # moved, or the one it was copied from) names that place, which CMake
  # refuses: it is made again from scratch, as is one configured with
  # another compiler.
  if [ -f "$builddir/CMakeCache.txt" ]; then
    local made
    made=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$builddir/CMakeCache.txt")
    if [ -z "$made" ] || [ "$(cd "$made" 2>/dev/null && pwd -P)" != "$(cd "$root" && pwd -P)" ]; then
      echo "configure: $builddir was made for ${made:-another folder}; it is made again for $root" >&2
      rm -rf "$builddir"
    fi
  fi
  if [ -f "$builddir/CMakeCache.txt" ] && [ "$1" = "sanitize" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$builddir/CMakeCache.txt"; then
    rm -rf "$builddir"
  fi
  cmake -S "$root" -B "$builddir" "${args[@]}" >/dev/null
  ZV_BUILD_DIR=$builddir
}
