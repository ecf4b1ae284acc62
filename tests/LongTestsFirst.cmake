# Read by CTest after the game tests' own list. The end-to-end tests run the
# game for up to minutes, and the round click tests go over every round of
# the game's data: each takes from ten seconds to a few minutes, most others
# less than a second. CTest starts the costliest first, so that on a machine
# of few cores the run does not end with one long test left alone.
# Each end-to-end run has its own folders (GameProgram.h), a headless
# display and silent sound, so they run side by side, one to a core.
foreach(test IN LISTS game_tests_TESTS)
  if(test MATCHES "EndToEnd|^RoundClickTest\\.")
    set_tests_properties("${test}" PROPERTIES COST 60)
  endif()
endforeach()
