# Fails when a CMake file of the tree tests whether a file or a target is
# there before using it: such a guard turns a missing folder into tests that
# silently stop running, where it must be a configure error.
# Run as a test: cmake -DSOURCE_DIR=<top of the tree> -P NoExistenceGuards.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not given")
endif()

file(GLOB_RECURSE cmake_files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/CMakeLists.txt ${SOURCE_DIR}/*/CMakeLists.txt ${SOURCE_DIR}/*.cmake)
set(failures "")
foreach(file IN LISTS cmake_files)
  if(file MATCHES "^build/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines
       REGEX "^[ \t]*(else)?if[ \t]*\\((.*[ \t(])?(EXISTS|TARGET)[ \t]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND failures "${file}: ${line}\n")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Existence guards in the CMake files:\n${failures}")
endif()
