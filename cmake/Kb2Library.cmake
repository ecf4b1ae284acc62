# kb2_library(<name> DIRS <dir>... [DEPS <target>...])
# A static library made of every .cpp/.c in the given folders (not recursive).
# While a folder has no sources yet the library is an interface target, so
# the targets that depend on it still configure.
function(kb2_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    # Under the sanitizers the libraries are optimised a little (as the
    # sanitizers' own guides advise): the end-to-end tests run the whole game
    # for thousands of frames, which unoptimised took most of a test run.
    # The tests' own code stays unoptimised.
    if(KB2_SANITIZE)
      target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O1>)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The test programs' sources spend most of their compile time on the same
# headers (GoogleTest, the engine's) and the same inline code: tools/test
# compiles them several files to a unit. Off by default, so that a change to
# one test file recompiles only that file.
option(KB2_UNITY_TESTS "Compile the test programs several source files to a unit" OFF)
set(KB2_UNITY_TESTS_BATCH 8 CACHE STRING "Test sources per unit when KB2_UNITY_TESTS is on (0: a whole program)")

# kb2_test(<name> DIRS <dir>... DEPS <target>... [TIMEOUT <seconds>])
# One GoogleTest executable made of every test source under the given folders
# (recursive), each test registered with CTest (each may take 300 seconds,
# or the TIMEOUT given; five times as long under ThreadSanitizer). Every test program runs headless
# (tests/support/HeadlessEnvironment.cpp). With KB2_UNITY_TESTS the names at
# namespace scope of a test source must be unique within its program.
function(kb2_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Under ThreadSanitizer the programs run many times slower, the games the
  # end-to-end tests start too (whose own guard grows with it, GameProgram.h):
  # a test may take that much longer.
  if(KB2_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 5")
  endif()
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/HeadlessEnvironment.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KB2_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KB2_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(KB2_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KB2_UNITY_TESTS_BATCH})
    # GCC warns of a class deriving from one in an anonymous namespace
    # (every TEST_F of a fixture kept in one) when the file is included
    # rather than compiled alone, as a unit includes it.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
