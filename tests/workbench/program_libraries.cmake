# cmake -DPROGRAM=<OZO> -DMODULE=<ozo_window.so> -P program_libraries.cmake
#
# The libraries the system loads with each, followed through their own: the OZO program, which runs
# without a window, loads no window system's library; the window module it loads for the rest does,
# so the check reads what it means to.
cmake_minimum_required(VERSION 3.25)
set(window_libraries "libQt6(Gui|Widgets|PrintSupport|OpenGL|DBus)|libX11|libxcb|libEGL|libGL|libfontconfig|libfreetype")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM "linux+elf")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL "objdump")
find_program(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND objdump REQUIRED)

function(loaded_window_libraries file kind out)
  file(GET_RUNTIME_DEPENDENCIES ${kind} ${file} RESOLVED_DEPENDENCIES_VAR resolved
    UNRESOLVED_DEPENDENCIES_VAR unresolved)
  if(unresolved)
    message(FATAL_ERROR "${file}: libraries not found: ${unresolved}")
  endif()
  list(FILTER resolved INCLUDE REGEX "/(${window_libraries})[^/]*$")
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

loaded_window_libraries(${PROGRAM} EXECUTABLES program)
if(program)
  list(JOIN program "\n  " text)
  message(FATAL_ERROR "OZO loads window system libraries at its start:\n  ${text}")
endif()
loaded_window_libraries(${MODULE} MODULES module)
if(NOT module MATCHES "libQt6Widgets")
  message(FATAL_ERROR "the window module ${MODULE} loads no Qt Widgets: the check reads the wrong files")
endif()
message(STATUS "OZO loads no window system library; its window module does")
