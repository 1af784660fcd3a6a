# The flags every target shares: compiler cache, linker, debug information,
# warnings, and the sanitizer and fuzzing builds.

# The compiler cache serves every clone of the project, wherever it lies:
# paths below the source root reach the compiler relative to it, the working
# folder is left out of the hash, and debug information names the source
# root ".". A fresh clone (CI) thus hits what a build of the same code in
# another folder left in the cache. A build folder outside the source root
# still builds, with fewer hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The sloppiness lets the cache take the tests' precompiled header (no code
  # uses __DATE__ or __TIME__).
  set(ZV_CCACHE_ENV CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros)
  set(ZV_LAUNCHER env ${ZV_CCACHE_ENV} ${CCACHE_PROGRAM})
  # For the objects that read the tests' precompiled header: the cache
  # cannot run the preprocessor on them (the header names no source file
  # to read, cmake/ZvPchCompile.sh), so it learns their headers from the
  # compiler's dependency file instead.
  set(ZV_PCH_LAUNCHER env ${ZV_CCACHE_ENV} CCACHE_DEPEND=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${ZV_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZV_LAUNCHER})
endif()
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
# Log lines that name a source file read the same wherever the tree was cloned.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# lld links the large test programs several times faster than the default
# linker. On one thread: the build runs several links at once, and lld's
# threads cost a sixth more processor time than one thread for the same link
# in about the same wall time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZV_HAVE_LLD)
if(ZV_HAVE_LLD)
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()
# Static libraries get their symbol index as they are written, not in a
# second pass over the whole archive.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcs <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "")
endforeach()

# Line tables only: backtraces, sanitizer reports and profiles keep their
# files and lines, and the build takes a fifth less time than with full
# debug information (a Debug build has it).
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endforeach()

option(ZV_WERROR "Compiler warnings fail the build" ON)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(ZV_WERROR)
  add_compile_options(-Werror)
endif()

# The sanitizer build is also the fuzzing build (clang): its objects carry
# libFuzzer's coverage hooks, which the tests ignore and the fuzz targets
# link with libFuzzer. It is optimised lightly, which compiles faster and
# keeps the sanitizers' reports exact.
if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZV_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  set(ZV_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ZV_SANITIZE=1)
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endforeach()
endif()
