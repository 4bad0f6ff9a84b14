# Placeholder: the Wine test bench fixture (winebench) lands with the test bench.
add_test(NAME winebench.start COMMAND ${CMAKE_COMMAND} -E true)
set_tests_properties(winebench.start PROPERTIES FIXTURES_SETUP winebench)
