# 64-bit Windows from Linux with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64). The posix flavour of the compiler is used: its
# libstdc++ has std::thread and std::mutex, on top of winpthread.
#
# Everything is linked with -static, so the DLLs and test programs need only
# Windows' own DLLs: libgcc, libstdc++ and winpthread are linked in. Programs
# built here run on Linux under Wine (wine64), which CTest uses as the
# emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(REELBIN_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${REELBIN_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${REELBIN_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${REELBIN_MINGW_TRIPLE}-windres)
find_program(REELBIN_MINGW_OBJDUMP NAMES ${REELBIN_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${REELBIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian puts the 64-bit loader outside PATH; the wine wrapper finds it too.
find_program(REELBIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(REELBIN_WINE NAMES wine64 wine)
find_program(REELBIN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(REELBIN_WINESERVER NAMES wineserver64 wineserver)
if(REELBIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REELBIN_WINE})
endif()
