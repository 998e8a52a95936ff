# Cross-builds kvx.exe for 64-bit Windows with the MinGW-w64 compilers.
# The C and C++ runtimes are linked in, so the program needs only the
# system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVX_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Prefix of the MinGW-w64 tool names")
set(CMAKE_C_COMPILER ${KVX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KVX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${KVX_MINGW_PREFIX}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Headers and libraries come from the cross toolchain only; programs from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KVX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
