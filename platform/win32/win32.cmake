# The Windows build: the Win32 backend (window, presenting, loop, input and boxes over Win32
# and GDI) and the program on it. Its files and GDI's text (DM_WIN32_SYS) the headless backend
# shares.
set(DM_WIN32_DIR ${CMAKE_SOURCE_DIR}/platform/win32)
set(DM_WIN32_SYS ${DM_WIN32_DIR}/sys.cpp ${DM_WIN32_DIR}/text.cpp ${DM_WIN32_DIR}/image.cpp)
set(DM_WIN32_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

add_library(dm_backend_win32 OBJECT ${DM_WIN32_DIR}/win32.cpp ${DM_WIN32_SYS})
target_compile_definitions(dm_backend_win32 PRIVATE ${DM_WIN32_DEFINITIONS})
# The Windows Imaging Component (windowscodecs, ole32) is part of Windows: the program stays
# one file.
target_link_libraries(dm_backend_win32 PUBLIC dm_platform user32 gdi32 winmm shell32 advapi32 ole32
  windowscodecs uuid)

# A GUI program (no console window), with our icon, version information and manifest.
enable_language(RC)
add_executable(dotmorph WIN32 app/main.cpp ${DM_WIN32_DIR}/dotmorph.rc)
# What the resource script includes, so that a change to them rebuilds it, and the project's
# version for its version information.
set_source_files_properties(${DM_WIN32_DIR}/dotmorph.rc PROPERTIES
  OBJECT_DEPENDS "${DM_WIN32_DIR}/dotmorph.manifest;${CMAKE_SOURCE_DIR}/data/dotmorph.ico"
  COMPILE_DEFINITIONS "DOTMORPH_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};\
DOTMORPH_VERSION_MINOR=${PROJECT_VERSION_MINOR};DOTMORPH_VERSION_PATCH=${PROJECT_VERSION_PATCH}")
target_link_libraries(dotmorph PRIVATE dm_logic dm_backend_win32)
