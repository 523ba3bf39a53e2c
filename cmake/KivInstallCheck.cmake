# kiv_add_install_check(<test name> SOURCE_DIR <dir> [EXPECT <pattern>] [OUTPUT <file>] [PROGRAM <name>]
#                       [ARGS <arg>...] [README_FILES <file>...])
# A test that installs the build tree into a scratch prefix, builds the outside project in
# SOURCE_DIR against it (with the sanitizer flags of this build), runs its PROGRAM with ARGS and
# matches its output against EXPECT (and compares it with the OUTPUT file of SOURCE_DIR). When clang++ is installed the project's sources are compiled
# with it as well (syntax only), so that the installed headers stay clean for clang. Each of the
# README_FILES (relative to SOURCE_DIR) must appear in README.md, indented by four blanks, as the
# README shows it.
find_program(KIV_INSTALL_CHECK_CLANGXX NAMES clang++ clang++-14)

function(kiv_add_install_check name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR;EXPECT;OUTPUT;PROGRAM" "ARGS;README_FILES" ${ARGN})
  set(flags "")
  if(KIV_SANITIZE)
    set(flags "-fsanitize=address,undefined -fno-omit-frame-pointer")
  endif()
  if(NOT ARG_PROGRAM)
    set(ARG_PROGRAM install_check)
  endif()
  set(clang "")
  if(KIV_INSTALL_CHECK_CLANGXX)
    set(clang "-DCLANGXX=${KIV_INSTALL_CHECK_CLANGXX}")
  endif()
  string(REPLACE ";" "|" args "${ARG_ARGS}")
  string(REPLACE ";" "|" readme "${ARG_README_FILES}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${ARG_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name} -DGENERATOR=${CMAKE_GENERATOR}
                   -DBUILD_TYPE=${CMAKE_BUILD_TYPE} -DCXX=${CMAKE_CXX_COMPILER} "-DFLAGS=${flags}"
                   "-DEXPECT=${ARG_EXPECT}" "-DOUTPUT=${ARG_OUTPUT}" -DPROGRAM=${ARG_PROGRAM} "-DARGS=${args}" ${clang}
                   -DREADME=${PROJECT_SOURCE_DIR}/README.md "-DREADME_FILES=${readme}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/install_check_run.cmake)
endfunction()
