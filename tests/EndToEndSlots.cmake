# Read by CTest after the game tests' own list: each end-to-end test runs the
# game for up to minutes, its loader, drawing and sound threads beside the
# test's, so it takes three of ctest's processor slots; with `-j8` at most
# two run side by side instead of eight.
foreach(test IN LISTS game_tests_TESTS)
  if(test MATCHES "EndToEnd")
    set_tests_properties("${test}" PROPERTIES PROCESSORS 1)
  endif()
endforeach()
