# The project model: the folders whose libraries hold data and behaviour without a window. They may
# use Qt Core (objects, strings, posted events, processes) but no GUI module, and none of their files
# includes a Qt header other than Qt Core's or a header of the view layer. Two checks read this one
# list: ozo_check_model_links at configure time (the libraries' links, followed through every library
# they reach) and the test model_includes (cmake/CheckModelIncludes.cmake: the folders' includes).
# Their tests run without a display (DISPLAY_FREE in ozo_test_folder).
# A folder joins once its library and everything it links are free of the GUI modules.
set(OZO_MODEL_FOLDERS
  platform
  engine/core engine/kernels engine/statistics engine/filters engine/transforms engine/morphology
  engine/segmentation engine
  io
  platform/events
  operations/catalogue
  operands
  operations
  project
  project/run)

# The libraries a model library must not reach: Qt's modules that draw or need a window system.
set(OZO_GUI_LIBRARIES "^Qt[0-9]*::(Gui|Widgets|PrintSupport|OpenGL|OpenGLWidgets|Svg|SvgWidgets|Quick|Qml|QuickWidgets)(Private)?$")
# Headers of the view layer, by their folder.
set(OZO_VIEW_FOLDERS operand_views workbench viewer platform/qt)

# The libraries a target names in its links, generator expressions opened: $<LINK_ONLY:x> is x, and
# a conditional one counts with every target it could name.
function(ozo_linked_targets target out)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  set(entries "")
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links)
      list(APPEND entries ${links})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND entries ${interface})
  endif()
  set(names "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" words "${entry}")
      foreach(word IN LISTS words)
        if(TARGET ${word})
          list(APPEND names ${word})
        endif()
      endforeach()
    elseif(TARGET ${entry})
      list(APPEND names ${entry})
    elseif(entry MATCHES "${OZO_GUI_LIBRARIES}")
      # A GUI module named though not found is refused as well.
      list(APPEND names ${entry})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Stops the configuration when the target reaches a GUI module through its links, naming the chain.
function(ozo_refuse_gui_links target folder)
  set(queue ${target})
  set(seen ${target})
  set(via_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    ozo_linked_targets(${current} linked)
    foreach(next IN LISTS linked)
      if(next IN_LIST seen)
        continue()
      endif()
      set(via_${next} "${via_${current}} -> ${next}")
      if(next MATCHES "${OZO_GUI_LIBRARIES}")
        message(FATAL_ERROR "${folder} is a model folder (OZO_MODEL_FOLDERS, cmake/OzoModel.cmake), but its "
          "library reaches the GUI module ${next}:\n  ${via_${next}}")
      endif()
      list(APPEND seen ${next})
      list(APPEND queue ${next})
    endforeach()
  endwhile()
endfunction()

# Every library of a model folder (ozo_library) links no GUI module, directly or through another.
# Called once all libraries are defined.
function(ozo_check_model_links)
  get_property(names GLOBAL PROPERTY OZO_LIBRARIES)
  set(checked "")
  foreach(name IN LISTS names)
    get_property(folder GLOBAL PROPERTY OZO_FOLDER_${name})
    if(folder IN_LIST OZO_MODEL_FOLDERS)
      ozo_refuse_gui_links(${name} ${folder})
      list(APPEND checked ${folder})
    endif()
  endforeach()
  foreach(folder IN LISTS OZO_MODEL_FOLDERS)
    if(NOT folder IN_LIST checked)
      message(FATAL_ERROR "${folder}, in OZO_MODEL_FOLDERS (cmake/OzoModel.cmake), has no library")
    endif()
  endforeach()
endfunction()
