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

# One gtest executable per test folder; every test case becomes a ctest test. The folder's
# *_threads_test.cpp files, whose tests start threads, build into a second executable, <name>_threads,
# whose tests carry the label "threads" and which the target threads_tests builds, so that a
# ThreadSanitizer build can build and run only them (ctest -L threads). Sources that are not tests
# (*.cpp not ending in _test.cpp) go into both.
function(ozo_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(threaded ${sources})
  list(FILTER threaded INCLUDE REGEX "_threads_test\\.cpp$")
  set(support ${sources})
  list(FILTER support EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_threads_test\\.cpp$")
  if(sources)
    ozo_test_executable(${name} "${sources};${support}" "${ARG_LIBS}" "")
  endif()
  if(threaded)
    ozo_test_executable(${name}_threads "${threaded};${support}" "${ARG_LIBS}" threads)
    add_dependencies(threads_tests ${name}_threads)
  endif()
endfunction()

function(ozo_test_executable name sources libs label)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main)
  ozo_sanitizer_defaults(${name})
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "OZO_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
  if(label)
    list(APPEND properties LABELS ${label})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Sanitized programs carry their sanitizer settings with them.
function(ozo_sanitizer_defaults target)
  if(OZO_SANITIZE OR OZO_TSAN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
  endif()
endfunction()
