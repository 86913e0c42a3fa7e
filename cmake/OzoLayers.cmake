# The layers of the source tree, lowest first: the one place that orders them. A library links, and
# its files include, only libraries of lower layers; folders of one layer know nothing of each other.
# ozo_library refuses a link that points up or sideways, and the test include_layers
# (cmake/CheckIncludes.cmake) refuses such an include.
set(OZO_LAYERS
  "platform"
  "engine/core"
  "engine/kernels"
  "engine/statistics engine/filters engine/transforms"
  "engine/morphology"
  "engine/segmentation"
  "engine"
  "io"
  "platform/events"
  "operations/catalogue"
  "operands"
  "operations"
  "project"
  "project/run"
  "project/command"
  "platform/qt"
  "operand_views"
  "workbench viewer")

# Slot files live beside the kernels they call (engine/<family>/) but are the image model's member
# functions: they belong to the library of this folder, whatever folder holds them.
set(OZO_SLOT_FILES "_slots\\.(cpp|h)$")
set(OZO_SLOT_OWNER "engine")

# The position of a folder in OZO_LAYERS, or -1 for a folder that is no layer.
function(ozo_layer_of folder out)
  set(rank 0)
  foreach(layer IN LISTS OZO_LAYERS)
    string(REPLACE " " ";" members "${layer}")
    if(folder IN_LIST members)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# The folder a file belongs to, from its path relative to the source folder.
function(ozo_owner_of path out)
  if(path MATCHES "${OZO_SLOT_FILES}" AND path MATCHES "^${OZO_SLOT_OWNER}/")
    set(${out} ${OZO_SLOT_OWNER} PARENT_SCOPE)
  else()
    get_filename_component(folder "${path}" DIRECTORY)
    set(${out} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

# The library a file belongs to: the slot files' owner, else the deepest of the given folders that
# holds it, subfolders included (project/run/x.h is project's); empty when none does.
function(ozo_library_of path folders out)
  ozo_owner_of(${path} owner)
  if(path MATCHES "${OZO_SLOT_FILES}" AND path MATCHES "^${OZO_SLOT_OWNER}/")
    set(${out} ${owner} PARENT_SCOPE)
    return()
  endif()
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if((path MATCHES "^${folder}/") AND length GREATER bestLength)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
