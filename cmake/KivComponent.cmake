# kiv_component(<name> [DEPENDS <targets>...])
#
# One static library per component: every .cpp/.c under src/ (recursively), public headers under
# include/. Target kiv_<name>, alias and exported name Kiv::<name>. When the component has a tests/
# folder, its *.cpp files make one test executable <name>_tests, run by CTest twice: once with the
# environment's pooling on and once with KIV_NO_MEMORY_MANAGER set.
function(kiv_component name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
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
      add_test(NAME ${name}_tests COMMAND ${name}_tests)
      add_test(NAME ${name}_tests_nopool COMMAND ${name}_tests)
      set_tests_properties(${name}_tests_nopool PROPERTIES ENVIRONMENT "KIV_NO_MEMORY_MANAGER=1")
      set_tests_properties(${name}_tests ${name}_tests_nopool PROPERTIES
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
  endif()
endfunction()
