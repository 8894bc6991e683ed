# KAVREL.COM, the MS-DOS edition as a real DOS program: the same batch driver and engine
# as the KAVREL that runs here over the DOS services layer, on the DOS services themselves.
#
# Included by the top-level CMakeLists.txt in both kinds of build:
# - In the DOS build (cmake/dos-real-mode.cmake), it defines the program and its libraries,
#   and the top level stops after it.
# - In a normal build, it builds KAVREL.COM as a project of its own in <build>/kavrel_com
#   when clang, lld and the 32-bit C++ headers are there (KAVREL_BUILD_DOS_COM turns it
#   off), and names the program in KAVREL_COM_PROGRAM for the tests that run it in DOSBox
#   (and their tool INT21LOG.COM in KAVREL_INT21LOG_PROGRAM).

if(KAVREL_DOS_REAL_MODE)
  # A .COM program has 64 KB for its code and data: every unit is compiled for size first,
  # after the build type's own optimisation flags.
  add_compile_options(-Oz)
  # The file services' interface, as the host build's platform/ declares it.
  add_library(kavrel_file_services INTERFACE)
  target_include_directories(kavrel_file_services INTERFACE ${PROJECT_SOURCE_DIR})
  add_subdirectory(engine)
  add_subdirectory(runtime/dos16)
  add_subdirectory(platform/dos_real)

  # A DOS program NAME.COM, linked as NAME.elf (with its map, for sizes and addresses) and
  # written out as the flat image DOS loads.
  function(kavrel_dos_program target name)
    add_executable(${target} ${ARGN})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .elf
                                               LINK_DEPENDS ${KAVREL_DOS_LINKER_SCRIPT})
    target_link_libraries(${target} PRIVATE kavrel_dos16_runtime)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${KAVREL_DOS_OBJCOPY} -O binary $<TARGET_FILE:${target}>
              ${CMAKE_BINARY_DIR}/${name}.COM
      BYPRODUCTS ${CMAKE_BINARY_DIR}/${name}.COM
      COMMENT "Writing ${name}.COM")
  endfunction()

  kavrel_dos_program(kavrel_com KAVREL
    console/kavrel_com.cpp
    console/batch_driver.cpp
    console/console_reporter.cpp
    console/show_io_error.cpp
    console/unfinished_swap.cpp
    platform/dos/dos_command_tail.cpp
  )
  target_link_libraries(kavrel_com PRIVATE kavrel_platform_dos_real kavrel_engine)
  # The tests' tool that writes down the DOS calls of a program (tests/dosbox/).
  kavrel_dos_program(int21log INT21LOG tests/dosbox/int21_log.cpp)
  # A build that ends its output with its heap and stack use, for measuring.
  option(KAVREL_COM_MEMORY_REPORT "KAVREL.COM reports its memory use when it ends" OFF)
  if(KAVREL_COM_MEMORY_REPORT)
    target_compile_definitions(kavrel_com PRIVATE KAVREL_COM_MEMORY_REPORT)
  endif()
  return()
endif()

option(KAVREL_BUILD_DOS_COM "Build KAVREL.COM, the DOS program (needs clang, lld, g++-multilib)"
       ON)
set(KAVREL_COM_PROGRAM "")
set(KAVREL_INT21LOG_PROGRAM "")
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
          -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine/designed/path_split.cpp
  RESULT_VARIABLE headers_result OUTPUT_QUIET ERROR_QUIET)
if(NOT headers_result EQUAL 0)
  message(STATUS "KAVREL.COM: off (the 32-bit C++ headers are missing; on Debian: "
                 "apt-get install g++-multilib)")
  return()
endif()

include(ExternalProject)
set(kavrel_com_build ${CMAKE_BINARY_DIR}/kavrel_com)
set(KAVREL_COM_PROGRAM ${kavrel_com_build}/KAVREL.COM)
set(KAVREL_INT21LOG_PROGRAM ${kavrel_com_build}/INT21LOG.COM)
ExternalProject_Add(kavrel_com
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${kavrel_com_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/dos-real-mode.cmake
             -DCMAKE_BUILD_TYPE=MinSizeRel
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${KAVREL_COM_PROGRAM} ${KAVREL_INT21LOG_PROGRAM}
)
message(STATUS "KAVREL.COM: ${KAVREL_COM_PROGRAM}")
