# The tests of the Windows build, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR): the scene,
# the framework and the whole program on the headless backend over Windows' files and GDI
# text, the picture tables and the fuzz regressions, and the Windows files themselves. Every
# Wine process start costs a good part of a second, so each program is one CTest test.
# Left out, being POSIX or Linux programs: the replay tool's tests (they spawn the tool with
# posix_spawn), the leak check and the soak (valgrind and the replay tool), the picture reader's
# file cases (FIFOs, permissions, /proc: Windows has its own in test_win32_files.cpp), and the
# X11 end-to-end tests (the Wine end-to-end test, tests/wine/e2e.py, drives dotmorph.exe).
function(dm_windows_test name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE dm_logic dm_reference dm_backend_headless GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 300)
endfunction()

dm_windows_test(dm_tests test_scene.cpp test_framework.cpp test_demo.cpp test_fastpath.cpp)
target_compile_definitions(dm_tests PRIVATE DOTMORPH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
dm_windows_test(dm_alloc_tests test_alloc.cpp)
dm_windows_test(dm_bmp_decode_tests test_bmp_decode.cpp)
dm_windows_test(dm_bmp_replay_tests test_bmp_replay.cpp)
target_compile_definitions(dm_bmp_replay_tests PRIVATE DOTMORPH_FUZZ_DIR="${CMAKE_SOURCE_DIR}/fuzz")
dm_windows_test(dm_win32_files_tests test_win32_files.cpp)
