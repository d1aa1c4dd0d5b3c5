# Cross-building for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix:
# the POSIX thread model, which GoogleTest and Qt need). Used for the platform layer alone,
# for Qt for Windows (scripts/build-qt-windows) and for the whole program against it.
# Programs link the compiler's run-time DLLs as Qt's DLLs do, so that a process holds one
# C++ library; ctest runs them through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers and libraries for Windows come from mingw-w64's folder and from those the caller
# adds (-DCMAKE_FIND_ROOT_PATH=<Qt for Windows>), never from the Linux system; programs
# (Qt's moc, rcc and uic among them) from the Linux system.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 package puts the loader here without a command on PATH.
find_program(GROWMETER_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GROWMETER_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GROWMETER_WINE})
endif()
