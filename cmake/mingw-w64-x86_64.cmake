# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads compilers).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DM_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${DM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DM_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DM_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so that the programs need only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine (WINEPREFIX and the rest come from the environment, see windows.sh).
find_program(DM_WINE wine)
if(DM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DM_WINE})
endif()
