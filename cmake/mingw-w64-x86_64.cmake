# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_snapvane_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_snapvane_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_snapvane_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${_snapvane_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_snapvane_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its own C and C++ runtime, so only system DLLs are needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
