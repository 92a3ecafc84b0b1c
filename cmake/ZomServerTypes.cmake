# zom_servertypes(<module>): the generated classes of a server-type module.
# Called after zom_module(<module> ...) in a folder that holds the type table
# <module>.types. tools/stgen.py turns the table into
#   <build>/gen/servertypes/<module>/<module>_types.h   (the classes)
#   <build>/gen/servertypes/<module>/<module>_types.inc (their definitions,
#                                                        included by <module>.cpp)
# at configure time; a change of the table or of the generator configures
# again. Callers include "servertypes/<module>/<module>.h".
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zom_servertypes name)
  set(table ${CMAKE_CURRENT_SOURCE_DIR}/${name}.types)
  set(outdir ${PROJECT_BINARY_DIR}/gen/servertypes/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table} ${ZOM_TOOLS_DIR}/stgen.py)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${ZOM_TOOLS_DIR}/stgen.py ${table} ${outdir}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stgen.py failed on ${table}")
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/gen)
endfunction()
