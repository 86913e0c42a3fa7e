# The project model: the folders whose libraries hold data and behaviour without a window. They may
# use Qt Core (objects, strings, posted events, processes) but no GUI module, and none of their files
# includes a Qt header other than Qt Core's or a header of the view layer. The checks read this one
# list: at configure time ozo_check_model_links (the libraries' links, followed through every library
# they reach) and ozo_check_model_includes (the folders' includes), and after later edits the test
# model_includes (cmake/CheckModelIncludes.cmake: the same scan of the includes).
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
  project/run
  project/command)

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
# A third argument says what the target is, when it is no model folder's library.
function(ozo_refuse_gui_links target folder)
  set(what "${folder} is a model folder (OZO_MODEL_FOLDERS, cmake/OzoModel.cmake), but its library")
  if(ARGC GREATER 2)
    set(what "${ARGV2}")
  endif()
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
        message(FATAL_ERROR "${what} reaches the GUI module ${next}:\n  ${via_${next}}")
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

# The includes of a model folder's files that reach a window system: a Qt header that is not Qt
# Core's (one named Qxxx or qxxx.h that Qt Core's folder does not hold, or one under QtXxx/ other than
# QtCore/) or a header of the view layer. Sets faults_out to "<file>: <include> ..." lines and
# files_out to the number of files read. Every subfolder of a model folder is read, but for one that
# is a view folder (platform/qt) or another model folder, read as its own. Needs OzoLayers.cmake.
function(ozo_model_include_faults source_dir qt_core_dir folders faults_out files_out)
  set(faults "")
  set(files 0)
  set(owners ${folders} ${OZO_VIEW_FOLDERS})
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE paths RELATIVE ${source_dir} ${source_dir}/${folder}/*.h ${source_dir}/${folder}/*.cpp
         ${source_dir}/${folder}/*.inc)
    foreach(path IN LISTS paths)
      ozo_library_of(${path} "${owners}" owner)
      if(NOT owner STREQUAL folder)
        continue()
      endif()
      math(EXPR files "${files} + 1")
      file(STRINGS ${source_dir}/${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
        # A path from the file's own folder ("../workbench/x.h") as the path from the source folder.
        if(included MATCHES "^\\.\\.?/")
          get_filename_component(here "${source_dir}/${path}" DIRECTORY)
          get_filename_component(full "${here}/${included}" ABSOLUTE)
          file(RELATIVE_PATH included "${source_dir}" "${full}")
        endif()
        if(included MATCHES "^(Qt[A-Za-z0-9]*)/")
          if(NOT CMAKE_MATCH_1 STREQUAL "QtCore")
            list(APPEND faults "${path}: <${included}> is not Qt Core's")
          endif()
        elseif(included MATCHES "^Q[A-Za-z0-9_]*$" OR included MATCHES "^q[a-z0-9_]*\\.h$")
          if(NOT EXISTS "${qt_core_dir}/${included}")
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
  set(${faults_out} "${faults}" PARENT_SCOPE)
  set(${files_out} ${files} PARENT_SCOPE)
endfunction()

# At configure time: no file of a model folder includes a window system's header (the libraries'
# links are checked by ozo_check_model_links; the test model_includes reads the files again after
# later edits). Stops the configuration naming each include.
function(ozo_check_model_includes source_dir qt_core_dir)
  set(folders ${OZO_MODEL_FOLDERS})
  if(ARGN)
    set(folders ${ARGN})
  endif()
  ozo_model_include_faults(${source_dir} ${qt_core_dir} "${folders}" faults files)
  if(faults)
    list(LENGTH faults count)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${count} include(s) of a window system in a model folder (OZO_MODEL_FOLDERS, "
      "cmake/OzoModel.cmake), whose library must build without one:\n  ${text}")
  endif()
endfunction()
