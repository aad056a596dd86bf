# The headless backend, the tests' and the tools': no display, its frames kept in memory. Its
# files and its text are the platform's own backend's, so that what it draws is that desktop's
# pixel for pixel: the counter's glyphs come from the same typeface and the same rasteriser
# (on Linux SDL2_ttf, platform/sdl2/text.cpp; on Windows GDI, platform/win32/text.cpp), and
# the replay tool's pictures and the tests' are what the program shows, decoded by the same
# libraries.
if(WIN32)
  add_library(dm_backend_headless OBJECT ${CMAKE_SOURCE_DIR}/platform/headless/headless.cpp
    ${DM_WIN32_SYS})
  target_compile_definitions(dm_backend_headless PRIVATE ${DM_WIN32_DEFINITIONS})
  target_link_libraries(dm_backend_headless PUBLIC dm_platform user32 gdi32 shell32 advapi32 ole32
    windowscodecs uuid)
else()
  add_library(dm_backend_headless OBJECT ${CMAKE_SOURCE_DIR}/platform/headless/headless.cpp
    ${DM_SYS_POSIX})
  target_link_libraries(dm_backend_headless PUBLIC dm_platform dm_text_ttf
    $<TARGET_OBJECTS:dm_text_ttf> dm_image_sdl $<TARGET_OBJECTS:dm_image_sdl>)
endif()
