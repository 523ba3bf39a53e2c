# Compiles locales for the tests from the C library's locale sources:
#   cmake -DLOCALEDEF=<localedef> -DDIR=<dir> -DLOCALES=<source>/<charmap>,... -P test_locales.cmake
# Each becomes <dir>/<source>.<charmap>, for the tests to find through LOCPATH. A locale compiled by an
# earlier run is kept; one whose source or charmap is not installed is left out, and the tests skip
# what they cannot set.
file(MAKE_DIRECTORY ${DIR})
string(REPLACE "," ";" specs "${LOCALES}")
foreach(spec IN LISTS specs)
  string(REPLACE "/" ";" parts ${spec})
  list(GET parts 0 source)
  list(GET parts 1 charmap)
  set(target ${DIR}/${source}.${charmap})
  if(NOT EXISTS ${target}/LC_CTYPE)
    # localedef exits non-zero for warnings too: what counts is whether the locale was written.
    execute_process(COMMAND ${LOCALEDEF} -i ${source} -f ${charmap} ${target} OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(EXISTS ${target}/LC_CTYPE)
    message(STATUS "${source}.${charmap}")
  else()
    file(REMOVE_RECURSE ${target})
    message(STATUS "${source}.${charmap}: not available")
  endif()
endforeach()
