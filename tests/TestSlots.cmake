# Read by CTest after every test program's list (each list is the variable
# <program>_TESTS). tools/test gives ctest two slots more than the machine
# has cores. A test takes two slots, except the end-to-end tests: the game
# they run waits at each frame for the display's refresh, idle for much of
# its time, so they take one slot, and on two cores four of them run side
# by side. Their games play under a fixed frame clock and wait within the
# frame for what they load, so games sharing the cores run slower but show
# the same frames. (Each end-to-end run has its own folders,
# GameProgram.h, a headless display and silent sound.)
#
# The end-to-end tests run the game for up to minutes, and the round click
# tests go over every round of the game's data: each takes from ten seconds
# to a few minutes, most others less than a second. CTest starts the
# costliest first, so that on a machine of few cores the run does not end
# with one long test left alone.
get_cmake_property(variables VARIABLES)
foreach(list IN LISTS variables)
  if(NOT list MATCHES "_TESTS$")
    continue()
  endif()
  foreach(test IN LISTS ${list})
    if(test MATCHES "EndToEnd")
      set_tests_properties("${test}" PROPERTIES PROCESSORS 1 COST 60)
    elseif(test MATCHES "^RoundClickTest\\.")
      set_tests_properties("${test}" PROPERTIES PROCESSORS 2 COST 60)
    else()
      set_tests_properties("${test}" PROPERTIES PROCESSORS 2)
    endif()
  endforeach()
endforeach()
