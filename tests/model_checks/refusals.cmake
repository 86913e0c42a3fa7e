# cmake -DOZO_SOURCE_DIR=<source folder> -DWORK_DIR=<scratch folder> -DQT_CORE_INCLUDE_DIR=<folder>
#       -P refusals.cmake
#
# The model's checks refuse what they must and pass what they must: a model library reaching a GUI
# module two links away stops the configuration, naming the chain; a Qt Gui include in the run's
# folder stops the configuration, naming the file; the include scan refuses each GUI or view include
# of a fixture file and none of a Qt Core or model one.
cmake_minimum_required(VERSION 3.25)

function(expect what result output failing pattern)
  if(failing AND result EQUAL 0)
    message(FATAL_ERROR "${what}: passed, but should have been refused:\n${output}")
  elseif(NOT failing AND NOT result EQUAL 0)
    message(FATAL_ERROR "${what}: refused, but should have passed:\n${output}")
  endif()
  # CMake wraps long messages.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
  if(pattern AND NOT flat MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: the output does not match \"${pattern}\":\n${output}")
  endif()
endfunction()

foreach(reach ON OFF)
  file(REMOVE_RECURSE ${WORK_DIR}/links_${reach})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${OZO_SOURCE_DIR}/tests/model_checks/links
    -B ${WORK_DIR}/links_${reach} -DOZO_SOURCE_DIR=${OZO_SOURCE_DIR} -DREACH_GUI=${reach}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(reach)
    expect("links reaching Qt6::Gui" "${result}" "${output}" ON
      "operations is a model folder .*reaches the GUI module Qt6::Gui: model -> middle -> drawing -> Qt6::Gui")
  else()
    expect("links to Qt6::Core only" "${result}" "${output}" OFF "")
  endif()
endforeach()

foreach(tree gui plain)
  file(REMOVE_RECURSE ${WORK_DIR}/run_includes_${tree})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${OZO_SOURCE_DIR}/tests/model_checks/run_includes
    -B ${WORK_DIR}/run_includes_${tree} -DOZO_SOURCE_DIR=${OZO_SOURCE_DIR} -DTREE=${tree}
    -DQT_CORE_INCLUDE_DIR=${QT_CORE_INCLUDE_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(tree STREQUAL "gui")
    expect("a Qt Gui include in the run's folder" "${result}" "${output}" ON
      "1 include\\(s\\) of a window system in a model folder .* project/run/batch_window\\.h: <QGuiApplication> is not Qt Core's")
  else()
    expect("Qt Core and model includes in the run's folder" "${result}" "${output}" OFF "")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${OZO_SOURCE_DIR}/tests/model_checks/includes
  -DFOLDERS=operations -DQT_CORE_INCLUDE_DIR=${QT_CORE_INCLUDE_DIR}
  -P ${OZO_SOURCE_DIR}/cmake/CheckModelIncludes.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect("GUI includes" "${result}" "${output}" ON "4 include\\(s\\) of a window system")
foreach(refused "<QPainter>" "<QtWidgets/QWidget>" "<qcolor.h>" "\"workbench/ozo_view.h\"")
  string(REPLACE "." "\\." pattern "operations/painted.h: ${refused}")
  expect("GUI includes" "${result}" "${output}" ON "${pattern}")
endforeach()
if(output MATCHES "plain\\.h")
  message(FATAL_ERROR "the include scan refused a Qt Core or model include:\n${output}")
endif()
message(STATUS "the model's link and include checks refuse GUI modules and pass Qt Core")
