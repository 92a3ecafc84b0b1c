# zom_java_test(<name> LABEL <label> CLASS <main class> CLASSPATH <jar>...
#               [LIBPATH <dir>...] [JVM_OPTIONS <option>...] [ARGS <arg>...]
#               [ENVIRONMENT <VAR=value>...] [X_DISPLAY])
#
# A Java test in a real VM: java -Xcheck:jni against the native libraries
# in LIBPATH, failing on any JNI warning (a call with an exception pending,
# local references past capacity), a "N failed" count above 0 or a
# "FAIL:" line, and on a VM that does not end by itself (time-out). With
# X_DISPLAY the VM runs on an X server of its own (xvfb-run picks a free
# display number, and stops the server after). In a
# sanitizer build the ASan runtime is preloaded (the VM is not instrumented)
# and the VM keeps SIGSEGV for itself. Not in ThreadSanitizer builds: its
# runtime cannot come into an uninstrumented VM.
include_guard(GLOBAL)

# zom_java_preload(<var>): in a sanitizer build, what LD_PRELOAD must give an
# uninstrumented VM that loads our libraries: the compiler's ASan runtime
# first, with the C++ runtime whose throw it intercepts (the java launcher
# does not load it). Empty otherwise.
function(zom_java_preload var)
  set(preload "")
  if(ZOM_SANITIZE)
    set(asan_name libasan.so)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(asan_name libclang_rt.asan-x86_64.so)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${asan_name}
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(preload "${asan_runtime}:${cxx_runtime}")
  endif()
  set(${var} "${preload}" PARENT_SCOPE)
endfunction()

function(zom_java_test name)
  cmake_parse_arguments(J "X_DISPLAY" "LABEL;CLASS" "CLASSPATH;LIBPATH;JVM_OPTIONS;ARGS;ENVIRONMENT" ${ARGN})
  if(ZOM_TSAN)
    return()
  endif()
  set(env "LC_ALL=C.UTF-8" ${J_ENVIRONMENT})
  zom_java_preload(preload)
  if(preload)
    list(APPEND env "LD_PRELOAD=${preload}" "ASAN_OPTIONS=handle_segv=0:detect_leaks=0")
  endif()
  string(JOIN ":" classpath ${J_CLASSPATH})
  string(JOIN ":" libpath ${J_LIBPATH})
  set(launch)
  if(J_X_DISPLAY)
    set(launch xvfb-run -a -s "-nolisten tcp -screen 0 1024x768x24")
  endif()
  add_test(NAME ${name}
    COMMAND ${launch} ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Djava.library.path=${libpath} ${J_JVM_OPTIONS}
            -cp ${classpath} ${J_CLASS} ${J_ARGS})
  set_tests_properties(${name} PROPERTIES
    LABELS ${J_LABEL} TIMEOUT 300
    ENVIRONMENT "${env}"
    FAIL_REGULAR_EXPRESSION "WARNING in native method;WARNING: JNI;[1-9][0-9]* failed;FAIL:")
endfunction()
