# Read by CTest after the game tests' own list: each end-to-end test runs the
# game (its own threads beside the test's) and clicks at frame numbers while
# scenes load in real time, so it takes three of ctest's processor slots;
# with `-j8` at most two run side by side instead of eight.
foreach(test IN LISTS game_tests_TESTS)
  if(test MATCHES "EndToEnd")
    set_tests_properties("${test}" PROPERTIES PROCESSORS 3)
  endif()
endforeach()
