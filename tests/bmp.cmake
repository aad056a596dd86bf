# The picture reader's tests: every variant and refusal of the decoder (standard C++ only, so
# that it runs on every platform's build), the files that can't be read, and the replay of the
# fuzzer's corpus and regressions through everything the program does with a picture's bytes.

add_executable(dm_bmp_decode_tests ${CMAKE_CURRENT_LIST_DIR}/test_bmp_decode.cpp)
target_include_directories(dm_bmp_decode_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(dm_bmp_decode_tests PRIVATE dm_platform dm_backend_headless GTest::gtest_main)
gtest_discover_tests(dm_bmp_decode_tests DISCOVERY_TIMEOUT 60)

add_executable(dm_bmp_tests ${CMAKE_CURRENT_LIST_DIR}/test_bmp.cpp)
target_include_directories(dm_bmp_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(dm_bmp_tests PRIVATE dm_platform dm_backend_headless GTest::gtest_main)
gtest_discover_tests(dm_bmp_tests DISCOVERY_TIMEOUT 60)

add_executable(dm_bmp_replay_tests ${CMAKE_CURRENT_LIST_DIR}/test_bmp_replay.cpp)
target_include_directories(dm_bmp_replay_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(dm_bmp_replay_tests PRIVATE dm_logic dm_backend_headless GTest::gtest_main)
target_compile_definitions(dm_bmp_replay_tests PRIVATE
  DOTMORPH_FUZZ_DIR="${CMAKE_SOURCE_DIR}/fuzz")
gtest_discover_tests(dm_bmp_replay_tests DISCOVERY_TIMEOUT 60)
