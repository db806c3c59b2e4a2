# Project-wide compile options and helpers.

add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  $<$<BOOL:${KV_WERROR}>:-Werror>)

# kv_library(NAME <name> [STATIC|SHARED|INTERFACE] SOURCES ... [INCLUDES ...] [LIBS ...])
function(kv_library)
  cmake_parse_arguments(A "STATIC;SHARED;INTERFACE" "NAME" "SOURCES;INCLUDES;LIBS" ${ARGN})
  if(A_INTERFACE)
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${A_INCLUDES})
    target_link_libraries(${A_NAME} INTERFACE ${A_LIBS})
    return()
  endif()
  set(_kind STATIC)
  if(A_SHARED)
    set(_kind SHARED)
  endif()
  add_library(${A_NAME} ${_kind} ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${A_INCLUDES})
  target_link_libraries(${A_NAME} PUBLIC ${A_LIBS} PRIVATE kv_warnings)
endfunction()

# kv_test(NAME <name> LABEL <area> SOURCES ... [LIBS ...] [RESOURCE_LOCK <lock>])
# One GoogleTest executable; its cases are registered with ctest under the
# area's label so that `ctest -L <area>` runs one area alone. Cases that hold
# the same lock (for example the display, whose input focus windows take
# from each other) never run at the same time. No test reaches a machine host
# that a user runs on the default socket: the tests that want a host start
# their own on a socket of their own.
function(kv_test)
  cmake_parse_arguments(A "" "NAME;LABEL;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  set(_lock "")
  if(A_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK "${A_RESOURCE_LOCK}")
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kv_warnings)
  gtest_discover_tests(${A_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${A_LABEL}" ENVIRONMENT "KV_MACHINE_SOCKET=${CMAKE_BINARY_DIR}/no-host.sock" ${_lock}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kv_bench(NAME <name> SOURCES ... [LIBS ...])
function(kv_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main kv_warnings)
endfunction()

# kv_fuzz(NAME <name> SOURCES ... [LIBS ...])
# A libFuzzer target (KV_FUZZ, clang); the fuzz preset instruments the
# libraries it links as well.
function(kv_fuzz)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_compile_options(${A_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${A_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} kv_warnings)
endfunction()
