# The viewer's Java natives in a real VM (label viewer): the Java classes
# the natives serve (zomviewerjava.jar) and ViewerJavaTest, run against
# libzom with the sample part, assembly and an assembly holding it, and
# with ZEQ_TRAIL set.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)
include(${PROJECT_SOURCE_DIR}/cmake/ZomJava.cmake)

# The adaptor's classes come from its own folder, configured after this one.
set(zomjava_jar ${PROJECT_BINARY_DIR}/src/zaz/jniadapts/zomjava.jar)
file(GLOB_RECURSE viewer_java_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/java/*.java)
add_jar(zomviewerjava SOURCES ${viewer_java_sources} INCLUDE_JARS ${zomjava_jar}
        OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(zomviewerjava zomjava)
# The example of a Java host: a model in an AWT window (installed with the JARs).
add_jar(zomcanvas SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/examples/ZomCanvas.java
        INCLUDE_JARS ${zomjava_jar} zomviewerjava OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})

if(NOT ZOM_TESTS)
  return()
endif()
# The checks are the adaptor's Java test's, compiled in.
add_jar(viewer_javatest SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/jni_java/ViewerJavaTest.java
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/jni_java/ViewerCanvasTest.java
        ${PROJECT_SOURCE_DIR}/src/zaz/jniadapts/tests/java/com/qor/zomtest/Checks.java
        INCLUDE_JARS ${zomjava_jar} zomviewerjava OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
# The models the test loads, written afresh (the writer numbers versions).
add_executable(viewer_jni_sample ${CMAKE_CURRENT_SOURCE_DIR}/tests/jni_java/nested_sample.cpp)
target_link_libraries(viewer_jni_sample PRIVATE meshpart_lib)
set(jni_samples ${CMAKE_CURRENT_BINARY_DIR}/jni_samples)
add_custom_command(
  OUTPUT ${jni_samples}/samples.stamp
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${jni_samples}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${jni_samples}
  COMMAND viewer_jni_sample ${jni_samples}
  COMMAND ${CMAKE_COMMAND} -E touch ${jni_samples}/samples.stamp
  DEPENDS viewer_jni_sample
  COMMENT "Writing the Java test's part and assemblies")
add_custom_target(viewer_java_tests ALL DEPENDS zom viewer_javatest zomviewerjava zomcanvas ${jni_samples}/samples.stamp)
if(TARGET viewer_tests)
  add_dependencies(viewer_tests viewer_java_tests)
endif()
zom_java_test(viewer_java LABEL viewer CLASS ViewerJavaTest
  CLASSPATH ${zomjava_jar} ${CMAKE_CURRENT_BINARY_DIR}/zomviewerjava.jar
            ${CMAKE_CURRENT_BINARY_DIR}/viewer_javatest.jar
  LIBPATH "$<TARGET_FILE_DIR:zom>"
  ARGS ${jni_samples}
  ENVIRONMENT ZEQ_TRAIL=1)
# The viewer in an AWT canvas, on an X server of the test's own.
zom_java_test(viewer_java_canvas LABEL viewer CLASS ViewerCanvasTest X_DISPLAY
  CLASSPATH ${zomjava_jar} ${CMAKE_CURRENT_BINARY_DIR}/zomviewerjava.jar
            ${CMAKE_CURRENT_BINARY_DIR}/viewer_javatest.jar
  LIBPATH "$<TARGET_FILE_DIR:zom>"
  ARGS ${jni_samples})
