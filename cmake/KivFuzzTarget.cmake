# kiv_fuzz_target(<name> <source> CORPUS <folder> LIBRARIES <libraries>...)
#
# One fuzz harness: a source defining LLVMFuzzerTestOneInput, with its seed corpus.
# - With KIV_BUILD_FUZZ (clang only) every library is already built with the fuzzer's coverage and
#   the sanitizers; the harness gets libFuzzer's main and joins the target kiv_fuzz_targets.
# - Otherwise, in a build with tests, the harness gets a small main that hands it every file of its
#   corpus, and CTest replays the corpus (<name>_corpus, and <name>_corpus_nopool with pooling off),
#   so that the corpora are regression tests under the sanitizers of the ordinary build.
function(kiv_fuzz_target name source)
  cmake_parse_arguments(ARG "" "CORPUS" "LIBRARIES" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "kiv_fuzz_target(${name}): CORPUS is required")
  endif()
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(KIV_BUILD_FUZZ)
    add_executable(${name} ${source})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(kiv_fuzz_targets ${name})
  elseif(KIV_BUILD_TESTS)
    # The replay main is compiled once and serves every harness.
    if(NOT TARGET kiv_fuzz_replay_main)
      add_library(kiv_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    endif()
    add_executable(${name} ${source} $<TARGET_OBJECTS:kiv_fuzz_replay_main>)
    add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
    add_test(NAME ${name}_corpus_nopool COMMAND ${name} ${corpus})
    set_tests_properties(${name}_corpus_nopool PROPERTIES
      ENVIRONMENT "KIV_NO_MEMORY_MANAGER=1;ZOV_NO_MEMORY_MANAGER=1")
    set_tests_properties(${name}_corpus ${name}_corpus_nopool PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} LABELS fuzz)
  else()
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
endfunction()
