# The soak, kept short here: tools/soak.sh runs a million frames when started by hand.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET dotmorph-replay)
  add_test(NAME soak_short
    COMMAND ${CMAKE_SOURCE_DIR}/tools/soak.sh 20000 11 $<TARGET_FILE:dotmorph-replay>)
  set_tests_properties(soak_short PROPERTIES LABELS soak TIMEOUT 900)
  # Too short for the memory check, which starts at frame 1000: the rest must still pass.
  add_test(NAME soak_below_a_thousand_frames
    COMMAND ${CMAKE_SOURCE_DIR}/tools/soak.sh 500 3 $<TARGET_FILE:dotmorph-replay>)
  set_tests_properties(soak_below_a_thousand_frames PROPERTIES LABELS soak TIMEOUT 300)
  if(DOTMORPH_SANITIZE)
    set_tests_properties(soak_short PROPERTIES ENVIRONMENT SOAK_MEMORY=0)
  endif()
endif()
