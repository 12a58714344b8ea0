# Cross-builds tarrow.dll for Windows x86-64 with Debian's mingw-w64 (POSIX
# threads flavour). The GCC runtime is linked statically, so the DLL needs
# only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARROW_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARROW_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARROW_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARROW_MINGW_PREFIX}-windres)

# Headers and libraries come from the cross sysroot only; the host's C
# library headers must never be seen. Header-only third-party libraries are
# staged separately (see the top-level CMakeLists.txt).
set(CMAKE_FIND_ROOT_PATH /usr/${TARROW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
