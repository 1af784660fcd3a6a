# zv_module(NAME n DIR d [EXCLUDE subfolders...] [DEPS targets...] [PKGS pkg-config modules...]
#           [LIBS libs...])
# Makes the static library zv_<n> from every .cpp below <d>, and from the
# matching folders: the test executable test_<n> (tests/<d>), the benchmark
# bench_<n> (bench/<n>) and one fuzz target per file in fuzz/<n>. Each
# EXCLUDE subfolder of <d> (a module of its own, such as lib/adventure) is
# left out of the library and its tests (tests/<d>/<subfolder>).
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
      add_executable(test_${M_NAME} ${tsrcs})
      target_link_libraries(test_${M_NAME} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(test_${M_NAME} PRIVATE
        ZV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZV_BINARY_DIR="${CMAKE_BINARY_DIR}")
      # Headless drivers for every test. They go through env as the test
      # launcher: a list given to the ENVIRONMENT property would be cut at its
      # first ';' by test discovery.
      set_target_properties(test_${M_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
        "env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LIBGL_ALWAYS_SOFTWARE=1")
      gtest_discover_tests(test_${M_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        # Cases carry readable names; their raw parameter bytes stay out.
        NO_PRETTY_VALUES)
    endif()
  endif()

  if(ZV_BENCH)
    file(GLOB_RECURSE bsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${M_NAME}/*.cpp)
    if(bsrcs)
      add_executable(bench_${M_NAME} ${bsrcs})
      target_link_libraries(bench_${M_NAME} PRIVATE ${lib} benchmark::benchmark benchmark::benchmark_main)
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
    endforeach()
  endif()
endfunction()
