# The build's Img/ mirrors the source's: the mirror on a fixture with a changed, a new and a
# deleted picture, then the build's own Img/ against the source's.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DWORK=dir -P tests/mirror_test.cmake
cmake_minimum_required(VERSION 3.20)
function(expect_same_folder a b)
  file(GLOB in_a RELATIVE "${a}" "${a}/*")
  file(GLOB in_b RELATIVE "${b}" "${b}/*")
  if(NOT in_a STREQUAL in_b)
    message(FATAL_ERROR "${b} holds [${in_b}], ${a} holds [${in_a}]")
  endif()
  foreach(name IN LISTS in_a)
    file(SHA256 "${a}/${name}" sum_a)
    file(SHA256 "${b}/${name}" sum_b)
    if(NOT sum_a STREQUAL sum_b)
      message(FATAL_ERROR "${b}/${name} differs from ${a}/${name}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/src/0.bmp" "zero, changed")
file(WRITE "${WORK}/src/1.bmp" "one, new")
file(WRITE "${WORK}/dst/0.bmp" "zero")
file(WRITE "${WORK}/dst/2.bmp" "two, deleted in the source")
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK}/src -DDST=${WORK}/dst
  -P ${SOURCE_DIR}/cmake/mirror.cmake RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the mirror failed")
endif()
expect_same_folder("${WORK}/src" "${WORK}/dst")
file(REMOVE_RECURSE "${WORK}")

expect_same_folder("${SOURCE_DIR}/Img" "${BINARY_DIR}/Img")
