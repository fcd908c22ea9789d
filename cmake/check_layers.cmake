# Checks every source file of the layers under SOURCE_DIR (src/<layer>, or the folder
# CORVANE_LAYER_DIR_<layer> names) against the layer table: a line
# `#include "dir/..."` naming a layer is allowed only when its own layer builds on that layer
# (directly or through lower ones). Run as `cmake -DSOURCE_DIR=... -P check_layers.cmake`;
# fails with one line per wrong include, naming the file and the line.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<the project's folder>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(wrong "")
set(checked 0)
foreach(layer IN LISTS CORVANE_LAYERS)
  corvane_layers_allowed(${layer} allowed)
  set(dir src/${layer})
  if(DEFINED CORVANE_LAYER_DIR_${layer})
    set(dir ${CORVANE_LAYER_DIR_${layer}})
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE_DIR}/${dir}/*.h"
       "${SOURCE_DIR}/${dir}/*.cc")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${line}")
      if(included IN_LIST CORVANE_LAYERS AND NOT included IN_LIST allowed)
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        list(APPEND wrong "${rel}: ${line}: layer ${layer} does not build on ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no source file found under ${SOURCE_DIR}/src")
endif()
if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "Includes that cross the layers (change the include, or the table in "
                      "cmake/layers.cmake when the new dependency is intended):\n${text}")
endif()
message(STATUS "check_layers: ${checked} files keep to the layers")
