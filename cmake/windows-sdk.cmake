# Cross build of the whole app for 64-bit Windows against a Windows SDK (Qt and the libraries as
# mingw-w64 DLLs in one prefix). The prefix comes from SNAPVANE_WINDOWS_SDK_PREFIX, else from
# scripts/windows-sdk-locate, which finds and unpacks a packed SDK.
if(NOT SNAPVANE_WINDOWS_SDK_PREFIX)
  set(SNAPVANE_WINDOWS_SDK_PREFIX "$ENV{SNAPVANE_WINDOWS_SDK_PREFIX}")
endif()
if(NOT SNAPVANE_WINDOWS_SDK_PREFIX)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-sdk-locate
    OUTPUT_VARIABLE SNAPVANE_WINDOWS_SDK_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE _snapvane_sdk_error ERROR_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _snapvane_sdk_result)
  if(NOT _snapvane_sdk_result EQUAL 0)
    message(FATAL_ERROR "${_snapvane_sdk_error}")
  endif()
endif()
set(SNAPVANE_WINDOWS_SDK_PREFIX "${SNAPVANE_WINDOWS_SDK_PREFIX}" CACHE PATH "Windows SDK prefix")
# try_compile projects run this file again without the cache.
set(ENV{SNAPVANE_WINDOWS_SDK_PREFIX} "${SNAPVANE_WINDOWS_SDK_PREFIX}")

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_snapvane_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_snapvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_snapvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_snapvane_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_snapvane_triple} ${SNAPVANE_WINDOWS_SDK_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's tools (moc, rcc, qmlcachegen, qsb) are the build machine's, of the same Qt version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
