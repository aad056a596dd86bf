# The replay tool's tests: they run the real dotmorph-replay binary on pointer scripts.

add_executable(dm_replay_tests ${CMAKE_CURRENT_LIST_DIR}/test_replay.cpp)
target_include_directories(dm_replay_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(dm_replay_tests PRIVATE GTest::gtest_main)
target_compile_definitions(dm_replay_tests PRIVATE
  DOTMORPH_REPLAY="$<TARGET_FILE:dotmorph-replay>")
add_dependencies(dm_replay_tests dotmorph-replay)
gtest_discover_tests(dm_replay_tests DISCOVERY_TIMEOUT 60)
