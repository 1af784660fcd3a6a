# zv_module(NAME n DIR d [EXCLUDE subfolders...] [DEPS targets...] [PKGS pkg-config modules...]
#           [LIBS libs...])
# Makes the static library zv_<n> from every .cpp below <d>, and from the
# matching folders: the test executable test_<n> (tests/<d>), the benchmark
# bench_<n> (bench/<n>) and one fuzz target per file in fuzz/<n>. Each
# EXCLUDE subfolder of <d> (a module of its own, such as lib/adventure) is
# left out of the library and its tests (tests/<d>/<subfolder>). Tests and
# benchmarks find the build's folders through ZV_SOURCE_DIR, ZV_BINARY_DIR,
# ZV_TEST_DATA_DIR and the other zv_build_path macros (ZvBuildPaths.cmake).
set(ZV_UNITY_BATCH 8 CACHE STRING "Source files compiled together in one unit (0: all of a target)")
# Compiles a target's files in batches, one unit a batch: most of a file's
# compile time goes to reading the headers it shares with its neighbours. A
# name a file keeps to itself must then differ from those of the files
# beside it.
function(zv_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZV_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc takes every file of a batch but the first for a header, and warns
    # of a class that holds a file-local type there.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(zv_module)
  cmake_parse_arguments(M "" "NAME;DIR" "EXCLUDE;DEPS;PKGS;LIBS" ${ARGN})
  set(lib zv_${M_NAME})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${M_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${M_DIR}/*.c)
  foreach(x ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${M_DIR}/${x}/")
  endforeach()
  set(pkgtargets)
  foreach(p ${M_PKGS})
    string(MAKE_C_IDENTIFIER "zvpkg_${p}" var)
    pkg_check_modules(${var} REQUIRED IMPORTED_TARGET ${p})
    list(APPEND pkgtargets PkgConfig::${var})
  endforeach()
  if(srcs)
    add_library(${lib} STATIC ${srcs})
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${lib} PUBLIC ${M_DEPS} ${pkgtargets} ${M_LIBS})
    zv_unity(${lib})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${lib} INTERFACE ${M_DEPS} ${pkgtargets} ${M_LIBS})
  endif()

  if(ZV_TESTS)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${M_DIR}/*.cpp)
    foreach(x ${M_EXCLUDE})
      list(FILTER tsrcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/${M_DIR}/${x}/")
    endforeach()
    if(tsrcs)
      zv_test_program(test_${M_NAME} ${tsrcs})
      target_link_libraries(test_${M_NAME} PRIVATE ${lib})
    endif()
  endif()

  if(ZV_BENCH)
    file(GLOB_RECURSE bsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${M_NAME}/*.cpp)
    if(bsrcs)
      add_executable(bench_${M_NAME} ${bsrcs})
      target_link_libraries(bench_${M_NAME} PRIVATE ${lib} benchmark::benchmark benchmark::benchmark_main)
      zv_use_build_paths(bench_${M_NAME})
    endif()
  endif()

  if(ZV_FUZZ)
    file(GLOB_RECURSE fsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/${M_NAME}/*.cpp)
    foreach(f ${fsrcs})
      get_filename_component(fname ${f} NAME_WE)
      add_executable(fuzz_${fname} ${f})
      target_link_libraries(fuzz_${fname} PRIVATE ${lib})
      target_link_options(fuzz_${fname} PRIVATE -fsanitize=fuzzer)
      set_target_properties(fuzz_${fname} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
      add_dependencies(zv_fuzz fuzz_${fname})
    endforeach()
  endif()
endfunction()

# zv_test_program(target [BY_SUITE] [PER_CASE [SERIAL]] sources...)
# A GoogleTest program, run headless by ctest. ctest runs it in
# ZV_TEST_SHARDS parts at once (GoogleTest's sharding, a case at a time in
# turn), or in ZV_TEST_SHARDS_<target> parts where that is set (a program
# whose slow cases would otherwise gather in one part): a process per case
# would spend more on start-up (the libraries, the GL driver, the
# sanitizers) than on the cases themselves. BY_SUITE deals out whole suites
# instead, for suites whose set-up is costly and would otherwise run in
# every part. A program whose cases each start programs of their own
# (PER_CASE) is run a case a process instead, so that its slow cases run
# side by side; SERIAL runs those cases alone, one after the other, when
# they cannot share the machine. The test code itself compiles without
# optimisation: it is most of the build, and the code under test keeps the
# build's optimisation.
# clang reads GoogleTest and the common standard headers precompiled in a
# third of the time it takes to parse them (gcc's precompiled headers load
# no faster than gcc parses). The header is compiled as an object of its own,
# with the flags of the test code. The compiler cache does not serve the
# header itself: clang writes the header's absolute path into it and refuses
# it once that folder is gone, so a copy made in another clone breaks every
# test. Built here each time (seconds), it still lets the cache serve the
# tests to a clone in the same folder.
if(ZV_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ZV_TEST_PCH_SOURCE tests/support/TestPrecompiled.h)
  add_library(zv_test_pch OBJECT ${CMAKE_SOURCE_DIR}/${ZV_TEST_PCH_SOURCE})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${ZV_TEST_PCH_SOURCE} PROPERTIES LANGUAGE CXX)
  target_link_libraries(zv_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(zv_test_pch PRIVATE -x c++-header -Xclang -fno-pch-timestamp -fPIE -O0)
  set_target_properties(zv_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "")
  set(ZV_TEST_PCH ${CMAKE_BINARY_DIR}/CMakeFiles/zv_test_pch.dir/${ZV_TEST_PCH_SOURCE}.o)
endif()
set(ZV_TEST_SHARDS 4 CACHE STRING "ctest runs each test program in this many parts at once")
function(zv_test_program target)
  cmake_parse_arguments(T "BY_SUITE;PER_CASE;SERIAL" "" "" ${ARGN})
  add_executable(${target} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${target} PRIVATE -O0)
  zv_unity(${target})
  if(TARGET zv_test_pch)
    target_compile_options(${target} PRIVATE "SHELL:-include-pch ${ZV_TEST_PCH}")
    # The batches are sources of their own that CMake makes when it writes
    # the build: named here ahead of it, they wait for the header as the
    # files they gather do (an order between the targets alone does not make
    # an object wait for another target's object).
    list(LENGTH T_UNPARSED_ARGUMENTS count)
    math(EXPR last "(${count} + ${ZV_UNITY_BATCH} - 1) / ${ZV_UNITY_BATCH} - 1")
    set(batches)
    foreach(i RANGE ${last})
      list(APPEND batches ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/Unity/unity_${i}_cxx.cxx)
    endforeach()
    set_source_files_properties(${T_UNPARSED_ARGUMENTS} ${batches} TARGET_DIRECTORY ${target} PROPERTIES
      OBJECT_DEPENDS ${ZV_TEST_PCH})
    add_dependencies(${target} zv_test_pch)
  endif()
  zv_use_build_paths(${target})
  # llvmpipe draws on the test's own thread (LP_NUM_THREADS=0): by default
  # it starts a rasteriser thread per core in every GL test and in every
  # program an end-to-end test starts, and the tests' small frames cost more
  # in waking and joining those threads than in drawing, while the tests
  # already run side by side. The pixels do not depend on the thread count.
  set(headless SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0)
  # Headless drivers for a test program started by hand through ctest's
  # discovery too. They go through env as the test launcher: a list given to
  # the ENVIRONMENT property would be cut at its first ';' by discovery.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "env;${headless}")
  if(T_PER_CASE)
    set(serial)
    if(T_SERIAL)
      set(serial PROPERTIES RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      # Cases carry readable names; their raw parameter bytes stay out.
      NO_PRETTY_VALUES ${serial})
    return()
  endif()
  set(shards ${ZV_TEST_SHARDS})
  if(DEFINED ZV_TEST_SHARDS_${target})
    set(shards ${ZV_TEST_SHARDS_${target}})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    if(T_BY_SUITE)
      add_test(NAME ${target}/${i}
        COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/RunSuiteShard.sh ${i} ${shards} $<TARGET_FILE:${target}>)
      set_tests_properties(${target}/${i} PROPERTIES ENVIRONMENT "${headless}")
    else()
      add_test(NAME ${target}/${i} COMMAND $<TARGET_FILE:${target}>)
      set_tests_properties(${target}/${i} PROPERTIES ENVIRONMENT
        "${headless};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endif()
  endforeach()
endfunction()

# Every test and benchmark may read these (cmake/ZvBuildPaths.cmake).
zv_build_path(ZV_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
zv_build_path(ZV_BINARY_DIR "${CMAKE_BINARY_DIR}")
zv_build_path(ZV_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")
if(ZV_FUZZ)
  # Builds only the fuzz targets: cmake --build <dir> --target zv_fuzz
  add_custom_target(zv_fuzz)
endif()
