include(${CMAKE_CURRENT_LIST_DIR}/OzoLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/OzoModel.cmake)

set(OZO_LIBRARY_BATCH 0 CACHE STRING "Library sources compiled as one unit (ozo_batches); below 2, each apart")

# One static library per source folder, made of the folder's own sources (main.cpp is a program's
# entry and stays out). A folder without sources yet gives an interface library, so that dependants
# link the same name either way. Slot files (OZO_SLOT_FILES) belong to the library of OZO_SLOT_OWNER
# wherever they lie. LIBS are the libraries the folder's files use; each library of ours among them
# must lie in a lower layer (OzoLayers.cmake).
function(ozo_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "${OZO_SLOT_FILES}")
  list(FILTER headers EXCLUDE REGEX "${OZO_SLOT_FILES}")
  if(folder STREQUAL OZO_SLOT_OWNER)
    file(GLOB_RECURSE slots CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER slots INCLUDE REGEX "${OZO_SLOT_FILES}")
    list(APPEND sources ${slots})
  endif()
  ozo_check_links(${name} ${folder} "${ARG_LIBS}")
  # The header set a library exports is its own folder's headers; what a file may include of other
  # libraries, the include check (cmake/CheckIncludes.cmake) decides by the links.
  if(sources)
    # The slot files instantiate every kernel for every type, each a long compile of its own.
    set(batched ${sources})
    list(FILTER batched EXCLUDE REGEX "${OZO_SLOT_FILES}")
    list(FILTER sources INCLUDE REGEX "${OZO_SLOT_FILES}")
    ozo_batches(${name} "${batched}" "${OZO_LIBRARY_BATCH}" batched)
    list(APPEND sources ${batched})
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(headers)
    target_sources(${name} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${headers})
  endif()
  target_link_libraries(${name} ${scope} ${ARG_LIBS})
endfunction()

# Refuses a link to one of our libraries that is not below the folder's layer, and records the
# folders the library reaches through its links, for the include check.
function(ozo_check_links name folder libs)
  ozo_layer_of(${folder} rank)
  if(rank LESS 0)
    message(FATAL_ERROR "${folder} (${name}) is in no layer of cmake/OzoLayers.cmake")
  endif()
  set(reach "")
  foreach(lib IN LISTS libs)
    if(NOT lib MATCHES "^ozo_")
      continue()
    endif()
    get_property(libFolder GLOBAL PROPERTY OZO_FOLDER_${lib})
    if(NOT libFolder)
      message(FATAL_ERROR "${name} links ${lib}, which is not defined before it: a library links only lower layers")
    endif()
    ozo_layer_of(${libFolder} libRank)
    if(NOT libRank LESS rank)
      message(FATAL_ERROR "${name} (${folder}) links ${lib} (${libFolder}), which is not in a lower layer")
    endif()
    get_property(libReach GLOBAL PROPERTY OZO_REACH_${lib})
    list(APPEND reach ${libFolder} ${libReach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY OZO_FOLDER_${name} ${folder})
  set_property(GLOBAL PROPERTY OZO_REACH_${name} "${reach}")
  set_property(GLOBAL APPEND PROPERTY OZO_LIBRARIES ${name})
endfunction()

# Writes, for cmake/CheckIncludes.cmake, every library's folder and the folders it reaches.
function(ozo_write_library_map file)
  get_property(names GLOBAL PROPERTY OZO_LIBRARIES)
  set(text "")
  set(folders "")
  foreach(name IN LISTS names)
    get_property(folder GLOBAL PROPERTY OZO_FOLDER_${name})
    get_property(reach GLOBAL PROPERTY OZO_REACH_${name})
    string(MAKE_C_IDENTIFIER "${folder}" id)
    list(APPEND folders ${folder})
    string(APPEND text "set(OZO_REACH_${id} \"${reach}\")\n")
  endforeach()
  file(WRITE ${file} "set(OZO_LIBRARY_FOLDERS \"${folders}\")\n${text}")
endfunction()

# One gtest executable per test folder. The folder's *_threads_test.cpp files, whose tests start
# threads, build into a second executable, <name>_threads, whose tests carry the label "threads" and
# which the target threads_tests builds, so that a ThreadSanitizer build can build and run only them
# (ctest -L threads). Sources that are not tests (*.cpp not ending in _test.cpp) are compiled once,
# into an object library that both link.
# OPTIMISED names unthreaded test sources that run kernels instantiated in their own source on
# images large enough for their speed to matter: they keep the build's optimisation where the other
# test sources take OZO_TEST_OPTIMIZATION (tests/CMakeLists.txt).
# DISPLAY_FREE, for the tests of the project model (cmake/OzoModel.cmake): they run without a
# display, DISPLAY and QT_QPA_PLATFORM unset, so that a test needing a window fails.
function(ozo_test_folder name)
  cmake_parse_arguments(ARG "PLAIN_THREADS;DISPLAY_FREE" "" "LIBS;OPTIMISED" ${ARGN})
  set(display "")
  if(ARG_DISPLAY_FREE)
    set(display DISPLAY_FREE)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(threaded ${sources})
  list(FILTER threaded INCLUDE REGEX "_threads_test\\.cpp$")
  set(support ${sources})
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_threads_test\\.cpp$")
  set(libs ${ARG_LIBS})
  if(support)
    add_library(${name}_support OBJECT ${support})
    ozo_test_compile_defaults(${name}_support)
    target_link_libraries(${name}_support PUBLIC ${ARG_LIBS})
    list(APPEND libs ${name}_support)
  endif()
  # The threaded program links the support objects but not the optimised sources' tests, which the
  # unthreaded program runs.
  set(threadedLibs ${libs})
  set(optimised "")
  foreach(file IN LISTS ARG_OPTIMISED)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    if(NOT path IN_LIST sources)
      message(FATAL_ERROR "${name}: OPTIMISED names ${file}, which is no unthreaded test source here")
    endif()
    list(APPEND optimised ${path})
  endforeach()
  if(optimised AND OZO_TEST_OPTIONS)
    # Their objects link into the program as the other sources' do; only the flags differ.
    list(REMOVE_ITEM sources ${optimised})
    add_library(${name}_optimised OBJECT ${optimised})
    ozo_test_compile_defaults(${name}_optimised LABEL optimised)
    target_link_libraries(${name}_optimised PUBLIC ${ARG_LIBS})
    if(support)
      target_link_libraries(${name}_optimised PUBLIC ${name}_support)
    endif()
    list(APPEND libs ${name}_optimised)
  endif()
  if(sources OR optimised)
    list(LENGTH optimised shardsOfOptimised)
    ozo_test_executable(${name} "${sources}" "${libs}" "" EXTRA_SHARDS ${shardsOfOptimised} ${display})
  endif()
  if(threaded)
    # PLAIN_THREADS: the threaded sources drive the libraries and Qt, not kernels of their own, so
    # they compile at the unthreaded sources' level too.
    set(level "")
    if(ARG_PLAIN_THREADS)
      set(level PLAIN)
    endif()
    ozo_test_executable(${name}_threads "${threaded}" "${threadedLibs}" threads ${level} ${display})
    add_dependencies(threads_tests ${name}_threads)
  endif()
endfunction()

# What every test source compiles with: the project's folder on the include path, GoogleTest, and
# the one precompiled header that all test programs share (tests/CMakeLists.txt).
# A threaded program (label "threads") and the sources that keep the build's optimisation (label
# "optimised") take the precompiled header made at it (ozo_test_pch_threads, where that differs).
function(ozo_test_compile_defaults target)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  # -fPIC as Qt's programs get, so that one precompiled header fits those with Qt and without.
  target_compile_options(${target} PRIVATE -fPIC)
  if(ARG_LABEL MATCHES "^(threads|optimised)$" AND TARGET ozo_test_pch_threads)
    target_precompile_headers(${target} REUSE_FROM ozo_test_pch_threads)
  elseif(TARGET ozo_test_pch)
    target_compile_options(${target} PRIVATE ${OZO_TEST_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM ozo_test_pch)
  endif()
endfunction()

# Each test program runs as a few ctest tests, shards of its cases (GoogleTest's GTEST_SHARD_INDEX),
# one shard per test source, instead of one process per case: starting a sanitized program, often
# with Qt, costs more than most cases. A failing shard's output names the failed cases.
# Sources compiled in an object library of the program (OPTIMISED) count as further shards.
# DISPLAY_FREE: the program runs with the display's variables unset.
function(ozo_test_executable name sources libs label)
  cmake_parse_arguments(ARG "PLAIN;DISPLAY_FREE" "EXTRA_SHARDS" "" ${ARGN})
  ozo_batches(${name} "${sources}" "${OZO_TEST_BATCH}" units)
  add_executable(${name} ${units})
  if(OZO_TEST_BATCH GREATER 1)
    # A fixture in a source's anonymous namespace looks, to the compiler, as if it came from a header
    # once the source is included by its batch.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_PLAIN)
    ozo_test_compile_defaults(${name})
  else()
    ozo_test_compile_defaults(${name} LABEL "${label}")
  endif()
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest_main)
  ozo_sanitizer_defaults(${name})
  list(LENGTH sources shards)
  if(ARG_EXTRA_SHARDS)
    math(EXPR shards "${shards} + ${ARG_EXTRA_SHARDS}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(test ${name}:${shard})
    add_test(NAME ${test} COMMAND ${name})
    set_property(TEST ${test} PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard})
    set_property(TEST ${test} PROPERTY ENVIRONMENT_MODIFICATION OZO_BINARY_DIR=set:${PROJECT_BINARY_DIR})
    if(ARG_DISPLAY_FREE)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION DISPLAY=unset: WAYLAND_DISPLAY=unset:
        QT_QPA_PLATFORM=unset:)
    else()
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
    if(label)
      set_property(TEST ${test} PROPERTY LABELS ${label})
    endif()
  endforeach()
endfunction()

# Sources compiled in batches of up to size, each batch one unit that includes its sources: test
# sources (OZO_TEST_BATCH) share their headers and most of the kernels they instantiate, so a batch
# costs about half its sources compiled apart; the sources of the Qt libraries share Qt's headers
# (OZO_LIBRARY_BATCH, which the test command sets). Sources of one batch must not declare the same
# name at file scope, where one source's helper could answer another's call: a source goes to the
# first batch where none of its names (ozo_file_names) is taken. The batch files include the
# sources by their path in the project, so that they read the same in every clone and a clone
# elsewhere still hits the compile cache.
function(ozo_batches name sources size out)
  if(size LESS 2)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(units "")
  set(batches 0)
  foreach(source IN LISTS sources)
    # The Qt code generator reads only a program's own sources, so one that includes its generated
    # file compiles apart, and one with definitions of its own keeps them to itself.
    file(STRINGS ${source} generated REGEX "^#include \".*\\.moc\"")
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(generated OR definitions)
      list(APPEND units ${source})
      continue()
    endif()
    ozo_file_names(${source} names)
    # The first batch with room where no name clashes: the same name declared otherwise clashes; one
    # entity brought in by several sources' using-declarations does not.
    set(chosen ${batches})
    foreach(b RANGE ${batches})
      if(b EQUAL batches OR count_${b} EQUAL size)
        continue()
      endif()
      set(clash OFF)
      foreach(n IN LISTS names)
        string(REGEX REPLACE "@.*" "" bare "${n}")
        set(same ${taken_${b}})
        list(FILTER same INCLUDE REGEX "^${bare}(@|$)")
        if(n MATCHES "@")
          list(REMOVE_ITEM same ${n})
        endif()
        if(same)
          set(clash ON)
          break()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${b})
        break()
      endif()
    endforeach()
    if(chosen EQUAL batches)
      math(EXPR batches "${batches} + 1")
      set(count_${chosen} 0)
      set(text_${chosen} "")
      set(taken_${chosen} "")
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND text_${chosen} "#include \"${path}\"\n")
    list(APPEND taken_${chosen} ${names})
    math(EXPR count_${chosen} "${count_${chosen}} + 1")
  endforeach()
  if(batches GREATER 0)
    math(EXPR last "${batches} - 1")
    foreach(b RANGE ${last})
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch_${b}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${text_${b}}")
      list(APPEND units ${unit})
    endforeach()
  endif()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# The names a test source declares at file scope: what its unindented lines define (functions, types,
# constants), the tests themselves aside; what they bring in by a using-declaration, as
# name@qualified-name; the namespaces they open, as namespace@name.
function(ozo_file_names source out)
  file(STRINGS ${source} lines REGEX "^([A-Za-z_]| +using namespace )")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *using namespace ([A-Za-z_0-9:]+);")
      # Another namespace opened may hold any of a batch's names, and one opened in a function meets
      # those the batch's other sources open at file scope; the namespaces every source opens do not.
      set(opened ${CMAKE_MATCH_1})
      if(NOT opened MATCHES "^(OZOengine|OZOengine::status_codes|ozotest|ozo)$")
        list(APPEND names "namespace@${opened}")
      endif()
    elseif(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|namespace|template|static_assert|extern )")
      continue()
    elseif(line MATCHES "^(struct|class|union|enum class|enum) ([A-Za-z_][A-Za-z_0-9]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z_0-9]*) =")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using (.*::([A-Za-z_][A-Za-z_0-9]*));")
      list(APPEND names "${CMAKE_MATCH_2}@${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^({=;[]*[^A-Za-z_0-9({=;[])?([A-Za-z_][A-Za-z_0-9]*) *[({=;[]")
      # A member's definition (Class::Name) cannot clash.
      set(declared ${CMAKE_MATCH_2})
      if(NOT declared STREQUAL "operator" AND NOT CMAKE_MATCH_1 MATCHES "::$")
        list(APPEND names ${declared})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Sanitized programs carry their sanitizer settings with them.
function(ozo_sanitizer_defaults target)
  if(OZO_SANITIZE OR OZO_TSAN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
  endif()
endfunction()
