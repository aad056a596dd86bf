# Leak check: start-up, a thousand frames of a pointer walk and shutdown under valgrind.
find_program(VALGRIND valgrind)
find_package(Python3 COMPONENTS Interpreter)
if(VALGRIND AND Python3_FOUND AND NOT DOTMORPH_SANITIZE AND TARGET dotmorph-replay)
  add_test(NAME leak_check
    COMMAND sh -c "${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/soakwalk.py 1000 7 | \
${VALGRIND} --quiet --leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --error-exitcode=9 \
--suppressions=${CMAKE_CURRENT_SOURCE_DIR}/valgrind.supp $<TARGET_FILE:dotmorph-replay>")
  set_tests_properties(leak_check PROPERTIES LABELS leak TIMEOUT 600)
endif()
