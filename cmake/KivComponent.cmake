# kiv_component(<name> [NO_POOLING] [DEPENDS <targets>...] [PRIVATE_DEPENDS <targets>...]
#               [TEST_DEPENDS <targets>...] [PCH <headers>...] [TEST_PCH <headers>...] [TEST_SHARDS <n>]
#               [TEST_OPTIMIZED <test sources>...] [ROUNDING_MATH <sources>...])
#
# One static library per component: every .cpp/.c under src/ (recursively), public headers under
# include/. Target kiv_<name>, alias and exported name Kiv::<name>. When the component has a tests/
# folder, its *.cpp files make one test executable <name>_tests, registered by kiv_add_gtest.
# NO_POOLING says that neither the component nor anything it links allocates through a pool that
# KIV_NO_MEMORY_MANAGER switches off: its tests are registered once, as a run without pooling would
# run the same code again.
# TEST_OPTIMIZED names test sources (relative to tests/) that are compiled on their own, never in a
# unity batch, and with KIV_OPTIMIZE_LIBRARIES at -O1 as the libraries are: the brute-force
# references that many tests run over thousands of candidates, which at -O0 under the sanitizers
# take much of those tests' time. They keep every sanitizer check.
# ROUNDING_MATH names library sources (relative to src/) that compute under a directed rounding mode:
# they are compiled with -frounding-math, so that the optimiser neither folds nor moves their
# floating-point operations across a change of the mode. They make an object library of their own
# (kiv_<name>_rounding, its objects part of kiv_<name>) with the library's settings, its own unity
# groups and, where it has one, its own precompiled header (a header made without the option cannot
# serve them): a source with an option of its own would otherwise be compiled alone, every header
# parsed again for it.
#
# With KIV_PRECOMPILE_HEADERS, the library's sources are compiled against one precompiled header made
# of the PCH headers (the component's most included ones), and the tests against GoogleTest and the
# TEST_PCH headers: parsing is most of a compilation's time in the sanitizer build. A target compiled
# in fewer than four translation units (a unity build's groups or batches) does without one: making
# the header takes about 4.5 s of processor in the sanitizer build and saves each unit only 1-2 s.
option(KIV_PRECOMPILE_HEADERS "Compile each library and test executable against a precompiled header" OFF)

# With KIV_UNITY_TESTS, the sources of each test executable are compiled KIV_UNITY_BATCH_SIZE to a
# translation unit (CMake's unity build): the test sources are many and small, and their common
# headers were parsed once per file. Batches of sixteen compile the engine's test sources in about
# 12 per cent less processor time than batches of eight, and batches of thirty-two all the test
# sources in about 5 per cent less again (the templates a batch's tests share are instantiated and
# compiled once per batch). The files of a batch share one scope, so two test files
# may not define helpers of one name at namespace scope (anonymous namespaces included): a clash is
# a compile error, and each file's helpers carry names of their own.
option(KIV_UNITY_TESTS "Compile the test executables' sources in batches (unity build)" ON)
set(KIV_UNITY_BATCH_SIZE 32 CACHE STRING "Test sources per translation unit of a unity build")

# With KIV_UNITY_SOURCES, the libraries' sources are compiled in groups too, about sixteen to a
# translation unit. It is for whole builds from scratch, the test script's: an edit recompiles its
# whole group. A source's group is drawn from a hash of its path among a power-of-two number of groups
# (the largest that gives groups of sixteen on average), so that a new source moves no other source to
# another group: a name clash can come only from the new source itself. File-local helpers of a
# library's sources carry names of their own, as the test files' do. A source with compile options
# of its own is compiled alone (CMake leaves it out of the groups).
option(KIV_UNITY_SOURCES "Compile the libraries' sources in groups (unity build)" OFF)

# With KIV_OPTIMIZE_LIBRARIES, a Debug build compiles the libraries' sources with -O1 (the test
# sources stay unoptimised). It is for the sanitizer build of the test script: the tests spend their
# time in the engines' code, which runs three to four times faster optimised, while optimising the
# test sources would double their compile time and gain little.
option(KIV_OPTIMIZE_LIBRARIES "Compile the libraries' sources with -O1 in a Debug build" OFF)

# kiv_source_groups(<var> <count>): the number of groups of a library's unity build of <count> sources.
function(kiv_source_groups var count)
  set(groups 1)
  math(EXPR limit "${count} / 16")
  while(groups LESS limit)
    math(EXPR next "${groups} * 2")
    if(next GREATER limit)
      break()
    endif()
    set(groups ${next})
  endwhile()
  set(${var} ${groups} PARENT_SCOPE)
endfunction()

# kiv_source_unity(<target> <sources>...): the groups of a library's unity build.
function(kiv_source_unity target)
  list(LENGTH ARGN count)
  kiv_source_groups(groups ${count})
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(MD5 digest "${rel}")
    string(SUBSTRING "${digest}" 0 6 head)
    math(EXPR group "0x${head} % ${groups}")
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "group${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endfunction()

# kiv_test_sanitize(<target>): in the sanitizer build, a test executable's own sources are compiled
# without UndefinedBehaviorSanitizer's null-pointer and alignment checks, which are about a fifth of
# their compile time: AddressSanitizer reports a null pointer followed as a fault all the same, and
# the tests read no object through a pointer of another type. The libraries under test keep every
# check, the tests every other one (overflow, shifts, conversions, bounds, dynamic types).
function(kiv_test_sanitize target)
  if(KIV_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
  endif()
endfunction()

# kiv_test_unity(<target>): the unity build of a test executable, when KIV_UNITY_TESTS is on.
function(kiv_test_unity target)
  if(KIV_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${KIV_UNITY_BATCH_SIZE})
    # GCC warns of a class with a base or member from an anonymous namespace when the class is
    # defined outside the main file, which every test source of a batch is: a test fixture in an
    # anonymous namespace is the ordinary form here.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# kiv_precompile(<target> <sources> <headers>...): the target's precompiled header, when
# KIV_PRECOMPILE_HEADERS is on and its <sources> (a count) make at least four translation units.
function(kiv_precompile target sources)
  if(NOT KIV_PRECOMPILE_HEADERS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  set(units ${sources})
  if(type STREQUAL "EXECUTABLE" AND KIV_UNITY_TESTS)
    math(EXPR units "(${sources} + ${KIV_UNITY_BATCH_SIZE} - 1) / ${KIV_UNITY_BATCH_SIZE}")
  elseif(NOT type STREQUAL "EXECUTABLE" AND KIV_UNITY_SOURCES)
    kiv_source_groups(units ${sources})
  endif()
  if(units GREATER_EQUAL 4)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

set(KIV_TEST_PCH_COMMON <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <functional> <limits> <map> <memory>
    <set> <sstream> <string> <vector>)

function(kiv_component name)
  cmake_parse_arguments(ARG "NO_POOLING" "TEST_SHARDS"
                        "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS;PCH;TEST_PCH;TEST_OPTIMIZED;ROUNDING_MATH" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
  list(TRANSFORM ARG_ROUNDING_MATH PREPEND ${dir}/src/)
  list(REMOVE_ITEM srcs ${ARG_ROUNDING_MATH})
  add_library(kiv_${name} STATIC ${srcs})
  add_library(Kiv::${name} ALIAS kiv_${name})
  set_target_properties(kiv_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME kiv_${name})
  target_include_directories(kiv_${name}
    PUBLIC $<BUILD_INTERFACE:${dir}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${dir}/src)
  if(ARG_DEPENDS)
    target_link_libraries(kiv_${name} PUBLIC ${ARG_DEPENDS})
  endif()
  if(ARG_PRIVATE_DEPENDS)
    target_link_libraries(kiv_${name} PRIVATE ${ARG_PRIVATE_DEPENDS})
  endif()
  set(libs kiv_${name})
  set(kiv_${name}_srcs ${srcs})
  if(ARG_ROUNDING_MATH)
    set(rounding kiv_${name}_rounding)
    add_library(${rounding} OBJECT ${ARG_ROUNDING_MATH})
    target_include_directories(${rounding} PRIVATE ${dir}/include ${dir}/src)
    target_link_libraries(${rounding} PRIVATE ${ARG_DEPENDS} ${ARG_PRIVATE_DEPENDS})
    target_compile_options(${rounding} PRIVATE -frounding-math)
    target_sources(kiv_${name} PRIVATE $<TARGET_OBJECTS:${rounding}>)
    list(APPEND libs ${rounding})
    set(${rounding}_srcs ${ARG_ROUNDING_MATH})
  endif()
  if(KIV_PRECOMPILE_HEADERS AND ARG_PCH)
    # C++ sources only: a component may hold C sources too.
    list(TRANSFORM ARG_PCH REPLACE "^(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:\\1$<ANGLE-R>>")
  endif()
  foreach(lib IN LISTS libs)
    if(KIV_UNITY_SOURCES)
      kiv_source_unity(${lib} ${${lib}_srcs})
    endif()
    if(KIV_OPTIMIZE_LIBRARIES)
      target_compile_options(${lib} PRIVATE $<$<CONFIG:Debug>:-O1>)
    endif()
    if(ARG_PCH)
      list(LENGTH ${lib}_srcs count)
      kiv_precompile(${lib} ${count} ${ARG_PCH})
    endif()
  endforeach()
  install(TARGETS kiv_${name} EXPORT KivTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(EXISTS ${dir}/include)
    install(DIRECTORY ${dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()

  if(KIV_BUILD_TESTS AND EXISTS ${dir}/tests)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_include_directories(${name}_tests PRIVATE ${dir}/src ${dir}/tests)
      target_link_libraries(${name}_tests PRIVATE kiv_${name} ${ARG_TEST_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
      kiv_test_unity(${name}_tests)
      kiv_test_sanitize(${name}_tests)
      # Left out of the batches in every configuration, so that the batches are the same in all.
      list(TRANSFORM ARG_TEST_OPTIMIZED PREPEND ${dir}/tests/)
      foreach(src IN LISTS ARG_TEST_OPTIMIZED)
        # The precompiled header is made at -O0: a source at -O1 cannot use it.
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
        if(KIV_OPTIMIZE_LIBRARIES)
          set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Debug>:-O1>)
        endif()
      endforeach()
      list(LENGTH tests count)
      list(LENGTH ARG_TEST_OPTIMIZED alone)
      math(EXPR count "${count} - ${alone}")
      kiv_precompile(${name}_tests ${count} ${KIV_TEST_PCH_COMMON} ${ARG_TEST_PCH})
      if(NOT ARG_TEST_SHARDS)
        set(ARG_TEST_SHARDS 1)
      endif()
      set(costs "")
      if(EXISTS ${dir}/tests/test_costs.txt)
        set(costs COSTS ${dir}/tests/test_costs.txt)
      endif()
      set(pooling "")
      if(ARG_NO_POOLING)
        set(pooling POOLED_ONLY)
      endif()
      kiv_add_gtest(${name}_tests SHARDS ${ARG_TEST_SHARDS} ${costs} ${pooling})
    endif()
  endif()
endfunction()

# kiv_add_gtest(<target> [POOLED_ONLY] [SHARDS <n>] [COSTS <file>] [ENVIRONMENT <vars>...]
#               [NOPOOL_ENVIRONMENT <vars>...])
#
# Registers a GoogleTest executable with CTest twice: once with the environment's pooling on
# (<target>) and once with KIV_NO_MEMORY_MANAGER set (<target>_nopool); with POOLED_ONLY (code that
# no pool serves) only the first. With SHARDS n > 1 each of
# the two runs is cut into n pieces that CTest runs in parallel (<target>_<k>, <target>_nopool_<k>),
# so that no single executable sets the wall time of the test run. With COSTS, the pieces are of
# about equal measured cost (scripts/gtest-shard.py reads the seconds each test took from the file);
# without it, GoogleTest's own sharding deals the tests round-robin.
# The names of the registered tests are kept for kiv_test_environment.
find_package(Python3 COMPONENTS Interpreter QUIET)
function(kiv_add_gtest target)
  cmake_parse_arguments(ARG "POOLED_ONLY" "SHARDS;COSTS" "ENVIRONMENT;NOPOOL_ENVIRONMENT" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(runs pooled)
  if(NOT ARG_POOLED_ONLY)
    list(APPEND runs nopool)
  endif()
  set(pooled "")
  set(nopool "")
  foreach(run ${runs})
    set(prefix ${target})
    if(run STREQUAL "nopool")
      set(prefix ${target}_nopool)
    endif()
    if(ARG_SHARDS EQUAL 1)
      add_test(NAME ${prefix} COMMAND ${target})
      list(APPEND ${run} ${prefix})
    else()
      math(EXPR last "${ARG_SHARDS} - 1")
      foreach(k RANGE ${last})
        if(ARG_COSTS AND Python3_Interpreter_FOUND)
          add_test(NAME ${prefix}_${k}
                   COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gtest-shard.py $<TARGET_FILE:${target}>
                           ${ARG_SHARDS} ${k} ${ARG_COSTS})
        else()
          add_test(NAME ${prefix}_${k} COMMAND ${target})
          set_tests_properties(${prefix}_${k} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${k}")
        endif()
        list(APPEND ${run} ${prefix}_${k})
      endforeach()
    endif()
  endforeach()
  set_tests_properties(${pooled} ${nopool} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(nopool)
    set_property(TEST ${nopool} APPEND PROPERTY ENVIRONMENT "KIV_NO_MEMORY_MANAGER=1")
  endif()
  if(ARG_ENVIRONMENT)
    set_property(TEST ${pooled} ${nopool} APPEND PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(ARG_NOPOOL_ENVIRONMENT AND nopool)
    set_property(TEST ${nopool} APPEND PROPERTY ENVIRONMENT ${ARG_NOPOOL_ENVIRONMENT})
  endif()
  set_property(GLOBAL PROPERTY KIV_TESTS_${target} ${pooled})
  set_property(GLOBAL PROPERTY KIV_NOPOOL_TESTS_${target} ${nopool})
endfunction()

# kiv_test_environment(<target> [NOPOOL] <vars>...)
#
# Adds environment variables to every CTest entry of a GoogleTest executable registered by
# kiv_add_gtest (with NOPOOL: to the runs with pooling off only).
function(kiv_test_environment target)
  cmake_parse_arguments(ARG "NOPOOL" "" "" ${ARGN})
  get_property(nopool GLOBAL PROPERTY KIV_NOPOOL_TESTS_${target})
  set(tests ${nopool})
  if(NOT ARG_NOPOOL)
    get_property(pooled GLOBAL PROPERTY KIV_TESTS_${target})
    list(APPEND tests ${pooled})
  endif()
  if(tests AND ARG_UNPARSED_ARGUMENTS)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${ARG_UNPARSED_ARGUMENTS})
  endif()
endfunction()
