# Shared build helpers.

# Test executables stay out of the program folder.
set(VT_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

# vt_add_gtest(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [RESOURCE_LOCK name] [FIXTURES name])
# Every test gets a timeout so a hang (a modal dialog, a deadlock) fails fast, and runs headless.
# Tests holding the same RESOURCE_LOCK (a machine-wide shared block, say) never run at once.
# FIXTURES names the CTest fixture (a test with FIXTURES_SETUP) the tests need run first.
function(vt_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;RESOURCE_LOCK;FIXTURES" "SOURCES;LIBS" ${ARGN})
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_FIXTURES)
    list(APPEND lock FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VT_TEST_BIN_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VT_PROGRAM_DIR="${VT_PROGRAM_DIR}"
    VT_TEST_BIN_DIR="${VT_TEST_BIN_DIR}"
    VT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Labelled with its area (tests/<area>/), so that one area's suites can run alone (ctest -L).
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  # Headless settings come from tests/support/TestEnvironment.cpp, linked into every test.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${area} ${lock})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt: each is one area's part.
function(vt_add_subfolders)
  file(GLOB parts LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT parts)
  foreach(part IN LISTS parts)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${part}/CMakeLists.txt)
      add_subdirectory(${part})
    endif()
  endforeach()
endfunction()
