# One static library per source folder, made of the folder's own sources (main.cpp is a program's
# entry and stays out). A folder without sources yet gives an interface library, so that dependants
# link the same name either way.
function(ozo_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# One gtest executable per test folder. The folder's *_threads_test.cpp files, whose tests start
# threads, build into a second executable, <name>_threads, whose tests carry the label "threads" and
# which the target threads_tests builds, so that a ThreadSanitizer build can build and run only them
# (ctest -L threads). Sources that are not tests (*.cpp not ending in _test.cpp) are compiled once,
# into an object library that both link.
function(ozo_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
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
  if(sources)
    ozo_test_executable(${name} "${sources}" "${libs}" "")
  endif()
  if(threaded)
    ozo_test_executable(${name}_threads "${threaded}" "${libs}" threads)
    add_dependencies(threads_tests ${name}_threads)
  endif()
endfunction()

# What every test source compiles with: the project's folder on the include path, GoogleTest, and
# the one precompiled header that all test programs share (tests/CMakeLists.txt).
function(ozo_test_compile_defaults target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  # -fPIC as Qt's programs get, so that one precompiled header fits those with Qt and without.
  target_compile_options(${target} PRIVATE -fPIC)
  if(TARGET ozo_test_pch)
    target_precompile_headers(${target} REUSE_FROM ozo_test_pch)
  endif()
endfunction()

# Each test program runs as a few ctest tests, shards of its cases (GoogleTest's GTEST_SHARD_INDEX),
# one shard per test source, instead of one process per case: starting a sanitized program, often
# with Qt, costs more than most cases. A failing shard's output names the failed cases.
function(ozo_test_executable name sources libs label)
  add_executable(${name} ${sources})
  ozo_test_compile_defaults(${name})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest_main)
  ozo_sanitizer_defaults(${name})
  list(LENGTH sources shards)
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(test ${name}:${shard})
    add_test(NAME ${test} COMMAND ${name})
    set_property(TEST ${test} PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen
      GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard})
    set_property(TEST ${test} PROPERTY ENVIRONMENT_MODIFICATION OZO_BINARY_DIR=set:${PROJECT_BINARY_DIR})
    if(label)
      set_property(TEST ${test} PROPERTY LABELS ${label})
    endif()
  endforeach()
endfunction()

# Sanitized programs carry their sanitizer settings with them.
function(ozo_sanitizer_defaults target)
  if(OZO_SANITIZE OR OZO_TSAN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
  endif()
endfunction()
