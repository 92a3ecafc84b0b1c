# zom_servertypes(<module>): the generated classes of a server-type module.
# Called after zom_module(<module> ...) in a folder that holds the type table
# <module>.types. tools/stgen.py turns the table into
#   <build>/gen/servertypes/<module>/<module>_types.h   (the classes)
#   <build>/gen/servertypes/<module>/<module>_types.inc (their definitions,
#                                                        included by <module>.cpp)
#   <build>/gen/servertypes/<module>/<module>_proxies.h (the SOAP client proxies)
# as a build step of the module's library, again whenever the table or the
# generator changes. Callers include "servertypes/<module>/<module>.h" (and
# the proxies header for a proxy class); linking the module orders their
# build after the generation. The module's test binary gets a main that runs
# the start-up table through the module's types row (<module>TypesLayer).
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(zom_servertypes name)
  set(table ${CMAKE_CURRENT_SOURCE_DIR}/${name}.types)
  set(outdir ${PROJECT_BINARY_DIR}/gen/servertypes/${name})
  set(outputs ${outdir}/${name}_types.h ${outdir}/${name}_types.inc ${outdir}/${name}_proxies.h)
  add_custom_command(OUTPUT ${outputs}
                     COMMAND ${Python3_EXECUTABLE} ${ZOM_TOOLS_DIR}/stgen.py ${table} ${outdir}
                     DEPENDS ${table} ${ZOM_TOOLS_DIR}/stgen.py
                     COMMENT "Generating the ${name} types from ${name}.types"
                     VERBATIM)
  target_sources(${name} PRIVATE ${outputs})
  target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/gen)
  # The module's tests run the table through its types row.
  if(TARGET ${name}_tests)
    target_sources(${name}_tests PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zom_types_test_main.cpp)
    target_compile_definitions(${name}_tests PRIVATE ZOM_TYPES_LAYER=${name}TypesLayer)
  endif()
endfunction()
