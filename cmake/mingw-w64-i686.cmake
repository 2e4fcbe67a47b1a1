# Cross-build for 32-bit Windows (i686, large-address-aware) with Debian's mingw-w64
# (g++-mingw-w64-i686-posix):
#   cmake -S . -B build-windows32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
