# One library per source folder. A folder's CMakeLists.txt calls
#
#   zom_module(<name> [DEPS <module or imported target>...]
#                     [TEST_DEPS <target>...] [TEST_MAIN] [GTEST_MAIN] [UNITY])
#
# Every *.c/*.cpp in the folder (not below it) goes into the static library
# <name>. Every *.cpp in its tests/ folder goes into one GoogleTest binary
# <name>_tests, registered with CTest and labelled <name>. Its main runs the
# start-up table's base layer around the tests; TEST_MAIN means the tests
# bring their own main() (one that runs their layer's table through
# zom_test_main); GTEST_MAIN, for the modules below the table's runner, is
# GoogleTest's plain main.
# UNITY: the library's sources build as one unit when ZOM_UNITY is on (only
# for modules whose files share no internal names). With ZOM_TESTS off no
# test binary is made.
# Public headers are included by their path below src/, e.g.
#   #include "basictk/baselib/thr.h"

# The test binaries' own compile options.
function(zom_test_flags target)
  if(ZOM_SANITIZE OR ZOM_TSAN OR ZOM_LEAN_TESTS)
    # The expanded test bodies are the bulk of the build's compile time
    # (more so under the sanitizers); unoptimised they compile in less than
    # half of it, and line tables serve their reports. The code under test
    # keeps its own flags.
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
endfunction()

# The program that owns the test binaries' precompiled header: a program,
# so that it compiles with their flags (position-independent as programs
# are), and without their per-binary definitions, which the header does not
# read.
if(ZOM_TESTS AND ZOM_PCH)
  add_executable(zom_test_pch EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/zom_test_pch.cpp)
  target_link_libraries(zom_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(zom_test_pch PRIVATE <gtest/gtest.h>)
  zom_test_flags(zom_test_pch)
endif()

function(zom_module name)
  cmake_parse_arguments(M "TEST_MAIN;GTEST_MAIN;UNITY" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${ZOM_SRC_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
    if(ZOM_UNITY AND M_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ZOM_SRC_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS} Threads::Threads)
  endif()

  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tsrcs AND ZOM_TESTS)
    add_executable(${name}_tests ${tsrcs})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock)
    if(M_GTEST_MAIN)
      target_link_libraries(${name}_tests PRIVATE GTest::gtest_main)
    else()
      target_link_libraries(${name}_tests PRIVATE life_test_main)
    endif()
    if(ZOM_PCH)
      # GoogleTest's headers cost more to compile than most tests. One
      # precompiled header serves every test binary: most of them have one
      # to three files, where a header of their own cost more than it saved.
      target_precompile_headers(${name}_tests REUSE_FROM zom_test_pch)
    endif()
    zom_test_flags(${name}_tests)
    target_compile_definitions(${name}_tests PRIVATE
      ZOM_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
      ZOM_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
      ZOM_TOOLS_BINARY_DIR="${PROJECT_BINARY_DIR}/tools")
    set(workdir ${CMAKE_CURRENT_BINARY_DIR}/testrun)
    file(MAKE_DIRECTORY ${workdir})
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${workdir}
      PROPERTIES LABELS ${name} TIMEOUT 600)
  endif()
endfunction()

# zom_tool(<name> [DEPS ...]): a program in tools/<folder> that writes test data.
function(zom_tool name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${ZOM_SRC_DIR})
  target_link_libraries(${name} PRIVATE ${T_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
endfunction()
