# Helpers shared by every folder's CMakeLists.txt.

# The real reference data the tests and benchmarks read (NMEA captures, UTM
# values), inside the checkout so that a clone builds and tests on its own.
# A plain variable, not a cache entry: it also hides the entry of that name
# that older build folders keep, which pointed outside the tree.
set(SELVARO_TEST_DATA_DIR "${PROJECT_SOURCE_DIR}/testdata")

# selvaro_add_gtest(NAME [BLACKBOX] SOURCES ... LIBS ... [SHARDS n])
# One test executable, registered as one CTest test. Tests always run under a
# temporary SELVARO_ROOT (see testing/temp_root.h), never against the host.
# BLACKBOX marks a test that only runs the programs (through testing/process.h)
# and reads what they leave behind: it gets the CTest label "blackbox", and
# `make test-device` runs it again against the device binaries under qemu-arm.
# A cross build skips such tests, since the host's copy drives the device
# programs.
# SHARDS n registers it as n CTest tests (NAME/0 ...) that split its cases
# (GoogleTest sharding), so that slow black-box cases run in parallel.
function(selvaro_add_gtest name)
  if(NOT SELVARO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "BLACKBOX" "SHARDS" "SOURCES;LIBS" ${ARGN})
  if(T_BLACKBOX AND CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} selvaro_testing GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(tests ${name})
  if(T_SHARDS)
    math(EXPR last "${T_SHARDS} - 1")
    set(tests "")
    foreach(i RANGE ${last})
      add_test(NAME ${name}/${i} COMMAND ${name})
      set_tests_properties(${name}/${i} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
      list(APPEND tests ${name}/${i})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT 600)
  if(T_BLACKBOX)
    set_tests_properties(${tests} PROPERTIES LABELS blackbox)
  endif()
  # A test program of a cross build runs under the emulator, and so must the
  # programs it starts: a program cannot exec another ARM program by itself.
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " wrapper)
    foreach(test ${tests})
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "SELVARO_EXEC_WRAPPER=${wrapper}")
    endforeach()
  endif()
endfunction()

# selvaro_add_bench(NAME SOURCES ... LIBS ...)
function(selvaro_add_bench name)
  if(NOT SELVARO_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE SELVARO_TEST_DATA_DIR="${SELVARO_TEST_DATA_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
