# cmake -DSOURCE_DIR=<source folder> -DQT_CORE_INCLUDE_DIR=<Qt Core's header folder>
#       [-DFOLDERS=<folders>] -P CheckModelIncludes.cmake
#
# Fails when a file of a model folder (OZO_MODEL_FOLDERS in cmake/OzoModel.cmake, or FOLDERS when
# given), in any of its subfolders, includes a Qt header that is not Qt Core's, or a header of the view
# layer (ozo_model_include_faults). The configuration runs the same scan once; this test runs it
# again after later edits.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/OzoLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/OzoModel.cmake)

if(NOT DEFINED FOLDERS)
  set(FOLDERS ${OZO_MODEL_FOLDERS})
endif()
if(NOT IS_DIRECTORY "${QT_CORE_INCLUDE_DIR}" OR NOT EXISTS "${QT_CORE_INCLUDE_DIR}/QObject")
  message(FATAL_ERROR "QT_CORE_INCLUDE_DIR (${QT_CORE_INCLUDE_DIR}) is not Qt Core's header folder")
endif()

ozo_model_include_faults(${SOURCE_DIR} ${QT_CORE_INCLUDE_DIR} "${FOLDERS}" faults files)

if(files EQUAL 0)
  message(FATAL_ERROR "no file read under ${SOURCE_DIR} in ${FOLDERS}")
endif()
if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${count} include(s) of a window system in the model (OZO_MODEL_FOLDERS, cmake/OzoModel.cmake):\n${text}")
endif()
message(STATUS "${files} files of the model include no Qt module but Qt Core and no view")
