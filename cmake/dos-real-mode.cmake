# Building KAVREL.COM, the MS-DOS edition as a real-mode DOS program, with clang and lld:
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-real-mode.cmake \
#         -DCMAKE_BUILD_TYPE=MinSizeRel
#
# The normal build does this by itself when clang and lld are there (cmake/kavrel_com.cmake).
# clang's -m16 makes 386 code for 16-bit mode (32-bit operations through operand-size
# prefixes); it compiles against the 32-bit headers of the C++ standard library (Debian's
# g++-multilib) but links none of its compiled part: runtime/dos16/ has the few pieces the
# program needs. lld links with cmake/kavrel_com.ld and writes the flat .COM image.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i486)
set(KAVREL_DOS_REAL_MODE ON)

find_program(KAVREL_DOS_CLANGXX NAMES clang++ REQUIRED)
find_program(KAVREL_DOS_LLD NAMES ld.lld REQUIRED)
find_program(KAVREL_DOS_OBJCOPY NAMES llvm-objcopy objcopy REQUIRED)
set(CMAKE_CXX_COMPILER ${KAVREL_DOS_CLANGXX})
set(CMAKE_LINKER ${KAVREL_DOS_LLD})

# The compiler checks build a library: a program needs this project's own start-up code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# 486 code: the compiler uses BSWAP, which the 386 lacks. No exceptions, no run-time type
# information, no thread-safe statics: nothing of that exists in this runtime. Every
# function and object in a section of its own, so that the link keeps only what is used.
# KAVREL_REAL_MODE_DOS leaves out of the engine what only the desktop edition uses.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i486 -ffreestanding -fno-pic -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector \
-ffunction-sections -fdata-sections -DKAVREL_REAL_MODE_DOS")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os -DNDEBUG")

# Identical functions (the same template code for several types, mostly) are linked once:
# a .COM program has 64 KB for its code and data together.
set(KAVREL_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kavrel_com.ld)
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> -m elf_i386 --gc-sections --icf=all --no-check-sections -T ${KAVREL_DOS_LINKER_SCRIPT} \
-Map <TARGET>.map <LINK_FLAGS> <OBJECTS> <LINK_LIBRARIES> -o <TARGET>")
