# The Linux desktop's backend over SDL2 and Xlib, and the program on it. Its files are POSIX's
# (platform/posix/), which the headless backend shares; its text is the canvas typeface through
# SDL2_ttf and fontconfig (dm_text_ttf), which the headless backend and the web build's glyph
# baker share. An object library hands its objects only to the targets that link it directly:
# the backends pass dm_text_ttf's on to theirs.
add_library(dm_text_ttf OBJECT ${CMAKE_SOURCE_DIR}/platform/sdl2/text.cpp)
target_include_directories(dm_text_ttf PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dm_text_ttf PUBLIC PkgConfig::SDL2 PkgConfig::SDL2TTF PkgConfig::FONTCONFIG)
# Pictures of one's own in PNG, JPEG, GIF and WebP through SDL2_image, which the headless
# backend shares too.
add_library(dm_image_sdl OBJECT ${CMAKE_SOURCE_DIR}/platform/sdl2/image.cpp)
target_include_directories(dm_image_sdl PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(dm_image_sdl PUBLIC PkgConfig::SDL2 PkgConfig::SDL2IMAGE)
set(DM_SYS_POSIX ${CMAKE_SOURCE_DIR}/platform/posix/sys.cpp
  ${CMAKE_SOURCE_DIR}/platform/posix/files.cpp ${CMAKE_SOURCE_DIR}/platform/posix/exe_name.cpp)

add_library(dm_backend_sdl2 OBJECT ${CMAKE_SOURCE_DIR}/platform/sdl2/sdl2.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdl2/msgbox.cpp ${CMAKE_SOURCE_DIR}/platform/sdl2/ending.cpp
  ${DM_SYS_POSIX})
target_link_libraries(dm_backend_sdl2 PUBLIC dm_platform dm_text_ttf $<TARGET_OBJECTS:dm_text_ttf>
  dm_image_sdl $<TARGET_OBJECTS:dm_image_sdl> PkgConfig::X11 PkgConfig::XEXT PkgConfig::X11XCB)

add_executable(dotmorph ${CMAKE_SOURCE_DIR}/app/main.cpp)
target_link_libraries(dotmorph PRIVATE dm_logic dm_backend_sdl2)
