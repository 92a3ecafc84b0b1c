# libFuzzer targets (ZOM_FUZZ=ON, clang). fuzz/CMakeLists.txt calls
#
#   zom_fuzz(<module>_<reader> [SOURCES <file>...] [DEPS <target>...])
#
# for fuzz/<module>_<reader>.cpp (the default source), making the program
# fuzz/<module>_<reader> in the build tree. Each target defines
# LLVMFuzzerTestOneInput and writes its own seed corpus through
# ZOM_FUZZ_SEEDS (fuzz/zom_fuzz.h): `<target> -zom_seeds=DIR`. Inputs that
# once failed go to fuzz/regressions/<target>/ and are replayed by CI with
# the seeds (tools/fuzz-replay).
#
# Only the targets' own sources get libFuzzer's coverage here: replaying (the
# sanitizer test tree) needs no more. A tree made for fuzzing adds
# -fsanitize=fuzzer-no-link to CMAKE_C_FLAGS and CMAKE_CXX_FLAGS, so that
# the libraries report coverage too (tools/fuzz-replay makes one).
function(zom_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT F_SOURCES)
    set(F_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${ZOM_SRC_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE ZOM_TOOLS_BINARY_DIR="${PROJECT_BINARY_DIR}/tools")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY ZOM_FUZZ_TARGETS ${name})
endfunction()
