# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which
# std::thread and Qt need). Libraries and headers come only from the MinGW root and the folders
# scripts/build-windows adds to CMAKE_FIND_ROOT_PATH / CMAKE_PREFIX_PATH, never from /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRIVOLA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRIVOLA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRIVOLA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TRIVOLA_MINGW}-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TRIVOLA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
