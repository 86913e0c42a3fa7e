# cmake -DSOURCE_DIR=<source folder> -DQT_CORE_INCLUDE_DIR=<Qt Core's header folder>
#       [-DFOLDERS=<folders>] -P CheckModelIncludes.cmake
#
# Fails when a file of a model folder (OZO_MODEL_FOLDERS in cmake/OzoModel.cmake, or FOLDERS when
# given), in any of its subfolders, includes a Qt header that is not Qt Core's, or a header of the view layer. A Qt header is
# one named Qxxx or qxxx.h that Qt Core's folder does not hold, or one under QtXxx/ other than
# QtCore/.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/OzoLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/OzoModel.cmake)

if(NOT DEFINED FOLDERS)
  set(FOLDERS ${OZO_MODEL_FOLDERS})
endif()
if(NOT IS_DIRECTORY "${QT_CORE_INCLUDE_DIR}" OR NOT EXISTS "${QT_CORE_INCLUDE_DIR}/QObject")
  message(FATAL_ERROR "QT_CORE_INCLUDE_DIR (${QT_CORE_INCLUDE_DIR}) is not Qt Core's header folder")
endif()

set(faults "")
set(files 0)
# Every subfolder of a model folder is read, but for one that is a view folder (platform/qt) or
# another model folder, read as its own.
set(owners ${FOLDERS} ${OZO_VIEW_FOLDERS})
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE paths RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
       ${SOURCE_DIR}/${folder}/*.inc)
  foreach(path IN LISTS paths)
    ozo_library_of(${path} "${owners}" owner)
    if(NOT owner STREQUAL folder)
      continue()
    endif()
    math(EXPR files "${files} + 1")
    file(STRINGS ${SOURCE_DIR}/${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
      if(included MATCHES "^(Qt[A-Za-z0-9]*)/")
        if(NOT CMAKE_MATCH_1 STREQUAL "QtCore")
          list(APPEND faults "${path}: <${included}> is not Qt Core's")
        endif()
      elseif(included MATCHES "^Q[A-Za-z0-9_]*$" OR included MATCHES "^q[a-z0-9_]*\\.h$")
        if(NOT EXISTS "${QT_CORE_INCLUDE_DIR}/${included}")
          list(APPEND faults "${path}: <${included}> is not Qt Core's")
        endif()
      else()
        foreach(view IN LISTS OZO_VIEW_FOLDERS)
          if(included MATCHES "^${view}/")
            list(APPEND faults "${path}: \"${included}\" is a header of the view layer (${view})")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endforeach()

if(files EQUAL 0)
  message(FATAL_ERROR "no file read under ${SOURCE_DIR} in ${FOLDERS}")
endif()
if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${count} include(s) of a window system in the model (OZO_MODEL_FOLDERS, cmake/OzoModel.cmake):\n${text}")
endif()
message(STATUS "${files} files of the model include no Qt module but Qt Core and no view")
