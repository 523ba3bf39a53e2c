# Installs the build tree into a scratch prefix, then configures, builds and runs the outside
# project against it (see KivInstallCheck.cmake). Arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR,
# GENERATOR, BUILD_TYPE, CXX, FLAGS (compile and link flags the installed libraries need, e.g. the
# sanitizers), EXPECT (a pattern the program's output must match), OUTPUT (optional: a file of
# SOURCE_DIR that holds the whole output), PROGRAM, ARGS (separated by '|'),
# CLANGXX (optional: a clang++ that compiles the sources, syntax only), README and README_FILES
# (separated by '|': files of SOURCE_DIR that the README shows whole).
if(README_FILES)
  file(READ "${README}" readme)
  string(REPLACE "|" ";" files "${README_FILES}")
  foreach(name IN LISTS files)
    file(READ "${SOURCE_DIR}/${name}" text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" "\n    " shown "    ${text}")
    string(REPLACE "\n    \n" "\n\n" shown "${shown}")
    string(FIND "${readme}" "${shown}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "README.md does not show ${name} as it is (indented by four blanks):\n${shown}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
if(CLANGXX)
  file(GLOB sources "${SOURCE_DIR}/*.cpp")
  foreach(source IN LISTS sources)
    execute_process(COMMAND "${CLANGXX}" -std=c++20 -fsyntax-only "-I${WORK_DIR}/prefix/include" "${source}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "clang does not compile ${source} against the installed headers (${rc}):\n${out}")
    endif()
  endforeach()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
                        "-DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
                        "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the outside project failed (${rc})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the outside project failed (${rc}):\n${out}")
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND "${WORK_DIR}/build/${PROGRAM}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the outside program failed (${rc}): ${out}${err}")
endif()
if(OUTPUT)
  file(READ "${SOURCE_DIR}/${OUTPUT}" expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the outside program printed\n${out}\ninstead of ${OUTPUT}:\n${expected}")
  endif()
endif()
message(STATUS "${out}")
