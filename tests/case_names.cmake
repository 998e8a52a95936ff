# Fails when a test that discovery found prints its parameter as GoogleTest's
# dump of the bytes ("152-byte object <4D-0C ...>"), naming those tests.
# FOLDER is the tests' build folder.
file(GLOB_RECURSE lists "${FOLDER}/*_tests.cmake")
if(NOT lists)
  message(FATAL_ERROR "no discovered test lists under ${FOLDER}")
endif()
set(dumped "")
foreach(list IN LISTS lists)
  file(STRINGS "${list}" lines REGEX "byte object <")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "add_test\\( *\\[=\\[[^]]*" test "${line}")
    string(REGEX REPLACE "^add_test\\( *\\[=\\[" "" test "${test}")
    string(APPEND dumped "  ${test}\n")
  endforeach()
endforeach()
if(dumped)
  message(FATAL_ERROR "these tests print their parameter as bytes; give its type a PrintTo:\n${dumped}")
endif()
