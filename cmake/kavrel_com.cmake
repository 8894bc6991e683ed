# KAVREL.COM, the MS-DOS edition as a real DOS program: the same batch driver and engine
# as the KAVREL that runs here over the DOS services layer, on the DOS services themselves.
#
# Included by the top-level CMakeLists.txt in both kinds of build:
# - In the DOS build (cmake/dos-real-mode.cmake), it defines the program and its libraries,
#   and the top level stops after it.
# - In a normal build, it builds KAVREL.COM as a project of its own in <build>/kavrel_com
#   when clang, lld and the 32-bit C++ headers are there (KAVREL_BUILD_DOS_COM turns it
#   off), and names the program in KAVREL_COM_PROGRAM for the tests that run it in DOSBox.

if(KAVREL_DOS_REAL_MODE)
  add_subdirectory(engine)
  add_subdirectory(runtime/dos16)
  add_subdirectory(platform/dos_real)

  add_executable(kavrel_com
    console/kavrel_com.cpp
    console/batch_driver.cpp
    console/console_reporter.cpp
    console/show_io_error.cpp
    platform/dos/dos_command_tail.cpp
  )
  # Linked as KAVREL.elf (with its map, for sizes and addresses), written out as KAVREL.COM.
  set_target_properties(kavrel_com PROPERTIES OUTPUT_NAME KAVREL SUFFIX .elf
                                              LINK_DEPENDS ${KAVREL_DOS_LINKER_SCRIPT})
  target_link_libraries(kavrel_com PRIVATE kavrel_platform_dos_real kavrel_engine
                                           kavrel_dos16_runtime)
  add_custom_command(TARGET kavrel_com POST_BUILD
    COMMAND ${KAVREL_DOS_OBJCOPY} -O binary $<TARGET_FILE:kavrel_com>
            ${CMAKE_BINARY_DIR}/KAVREL.COM
    BYPRODUCTS ${CMAKE_BINARY_DIR}/KAVREL.COM
    COMMENT "Writing KAVREL.COM")
  # A build that reports its heap and stack use on the standard error handle at the end.
  option(KAVREL_COM_MEMORY_REPORT "KAVREL.COM reports its memory use when it ends" OFF)
  if(KAVREL_COM_MEMORY_REPORT)
    target_compile_definitions(kavrel_com PRIVATE KAVREL_COM_MEMORY_REPORT)
  endif()
  return()
endif()

option(KAVREL_BUILD_DOS_COM "Build KAVREL.COM, the DOS program (needs clang, lld, g++-multilib)"
       ON)
set(KAVREL_COM_PROGRAM "")
if(NOT KAVREL_BUILD_DOS_COM OR CMAKE_CROSSCOMPILING)
  return()
endif()

find_program(KAVREL_COM_CLANGXX NAMES clang++)
find_program(KAVREL_COM_LLD NAMES ld.lld)
if(NOT KAVREL_COM_CLANGXX OR NOT KAVREL_COM_LLD)
  message(STATUS "KAVREL.COM: off (needs clang and lld; on Debian: apt-get install clang lld)")
  return()
endif()
# The program is compiled against the 32-bit headers of the C++ standard library: one of
# the engine's files tells whether they are there.
execute_process(
  COMMAND ${KAVREL_COM_CLANGXX} -m16 -std=c++20 -ffreestanding -fsyntax-only
          -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine/path_split.cpp
  RESULT_VARIABLE headers_result OUTPUT_QUIET ERROR_QUIET)
if(NOT headers_result EQUAL 0)
  message(STATUS "KAVREL.COM: off (the 32-bit C++ headers are missing; on Debian: "
                 "apt-get install g++-multilib)")
  return()
endif()

include(ExternalProject)
set(kavrel_com_build ${CMAKE_BINARY_DIR}/kavrel_com)
set(KAVREL_COM_PROGRAM ${kavrel_com_build}/KAVREL.COM)
ExternalProject_Add(kavrel_com
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${kavrel_com_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/dos-real-mode.cmake
             -DCMAKE_BUILD_TYPE=MinSizeRel
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KAVREL_COM_PROGRAM}
)
message(STATUS "KAVREL.COM: ${KAVREL_COM_PROGRAM}")
