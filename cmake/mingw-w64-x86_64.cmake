# Cross-compiles for 64-bit Windows with Debian's mingw-w64 g++ (posix thread model).
#
# Everything is linked statically (libgcc, libstdc++, winpthreads), so the executables run
# without extra DLLs. Libraries are looked up only in the Windows dependency prefix
# (CORVANE_MINGW_DEPS, by default build-mingw-deps/prefix, filled by scripts/windows.sh), in
# the compiler's own sysroot and in any CMAKE_PREFIX_PATH given on the command line (e.g. a Qt
# for MinGW), never in the Linux system folders.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_corvane_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_corvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_corvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_corvane_triple}-windres)
set(CMAKE_AR ${_corvane_triple}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${_corvane_triple}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# Prefer static archives wherever both kinds are installed.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)

if(NOT CORVANE_MINGW_DEPS)
  get_filename_component(CORVANE_MINGW_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-mingw-deps/prefix"
                         ABSOLUTE)
endif()
set(CORVANE_MINGW_DEPS "${CORVANE_MINGW_DEPS}" CACHE PATH
    "Prefix holding the Windows builds of the compiled dependencies")
# try_compile projects read this file again, in the same process: they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_MINGW_DEPS)

set(CMAKE_FIND_ROOT_PATH "${CORVANE_MINGW_DEPS}" /usr/${_corvane_triple} ${CMAKE_PREFIX_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must report only the Windows builds (libsoxr), never the Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} "${CORVANE_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
