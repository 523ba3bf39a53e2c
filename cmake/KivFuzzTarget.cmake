# kiv_fuzz_target(<name> <source> <libraries>...)
#
# One libFuzzer target: the libraries are already built with the fuzzer's coverage and the
# sanitizers (KIV_BUILD_FUZZ); the target adds libFuzzer's main and joins kiv_fuzz_targets.
function(kiv_fuzz_target name source)
  add_executable(${name} ${source})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARGN})
  add_dependencies(kiv_fuzz_targets ${name})
endfunction()
