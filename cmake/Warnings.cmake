# One interface target carries the warning and sanitizer flags; every target links it.
add_library(of_options INTERFACE)
target_compile_options(of_options INTERFACE -Wall -Wextra -Wpedantic)
if(OF_WERROR)
  target_compile_options(of_options INTERFACE -Werror)
endif()
if(OF_SANITIZE)
  target_compile_options(of_options INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(of_options INTERFACE -fsanitize=address,undefined)
endif()

if(OF_FUZZ)
  # Coverage for the fuzzer in every library it reaches.
  target_compile_options(of_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Adds every listed subdirectory that exists, so subsystems can arrive one at a time.
function(of_add_existing_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# of_add_gtest(NAME LABELS label... SOURCES src... LIBS lib... [QT] [SERIAL] [WRAPPER cmd...])
# One test program per subsystem; each test case becomes its own CTest test. SERIAL runs its
# tests one at a time, apart from every other test. WRAPPER runs each run of the program (the
# test discovery's too) through a command that is followed by the program (under Wine: by the
# emulator and the program).
include(GoogleTest)
if(WIN32)
  # Debian ships GoogleTest's sources: built once per build folder with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
function(of_add_gtest name)
  cmake_parse_arguments(T "QT;SERIAL" "" "LABELS;SOURCES;LIBS;WRAPPER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WRAPPER)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${T_WRAPPER};${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  if(WIN32)
    # Under Wine, each test program is a Windows program like the shipped ones; the tests also
    # carry the label "windows".
    of_add_windows_manifest(${name})
    list(APPEND T_LABELS windows)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock of_options)
  if(NOT T_QT)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    OF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" OF_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${serial}
    DISCOVERY_TIMEOUT 60)
  # Labels are a list, which the discovery's PROPERTIES cannot carry: set them on the
  # discovered tests once CTest has read them.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()

# Gives a Windows program the product's manifest (UTF-8 code page, common controls 6,
# per-monitor DPI awareness).
function(of_add_windows_manifest target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/windows/program.rc)
  endif()
endfunction()
