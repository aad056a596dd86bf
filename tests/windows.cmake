# The tests of the Windows build, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR): the scene,
# the framework and the whole program on the headless backend over Windows' files and GDI
# text, the picture tables and the fuzz regressions, Windows' files, and at the end the Win32
# backend itself. Every Wine process start costs a good part of a second, so each program is
# one CTest test. Left out, being POSIX or Linux programs: the replay tool's tests (they spawn
# the tool with posix_spawn), the leak check and the soak (valgrind and the replay tool), the
# picture reader's file cases (FIFOs, permissions, /proc: Windows has its own in
# test_win32_files.cpp), and the X11 end-to-end tests (tests/wine/run.py drives dotmorph.exe
# end to end instead).
function(dm_windows_test name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE dm_logic dm_reference dm_backend_headless GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 300)
endfunction()

dm_windows_test(dm_tests ${DM_UNIT_TESTS})
target_include_directories(dm_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(dm_tests PRIVATE DOTMORPH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
dm_windows_test(dm_alloc_tests test_alloc.cpp)
dm_windows_test(dm_bmp_decode_tests test_bmp_decode.cpp)
dm_windows_test(dm_bmp_replay_tests test_bmp_replay.cpp)
target_compile_definitions(dm_bmp_replay_tests PRIVATE DOTMORPH_FUZZ_DIR="${CMAKE_SOURCE_DIR}/fuzz")
dm_windows_test(dm_win32_files_tests test_win32_files.cpp)

# The Win32 backend itself, through Win32: it needs a window system, which the run of these
# tests under Wine has (tests/wine/run.py starts CTest on its Xvfb).
add_executable(dm_win32_backend_tests test_win32_backend.cpp)
target_include_directories(dm_win32_backend_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(dm_win32_backend_tests PRIVATE UNICODE _UNICODE)
target_link_libraries(dm_win32_backend_tests PRIVATE dm_backend_win32 user32 gdi32
  GTest::gtest_main)
add_test(NAME dm_win32_backend_tests COMMAND dm_win32_backend_tests)
set_tests_properties(dm_win32_backend_tests PROPERTIES LABELS "windows;display" TIMEOUT 300)

# A stand-in for the screen saver settings' preview box, which tests/wine/run.py starts.
add_executable(dm_saver_parent ${CMAKE_SOURCE_DIR}/tests/wine/saver_parent.cpp)
target_link_libraries(dm_saver_parent PRIVATE shell32)
