# Start-up, point input, strip plan and bucketing: the modules in-process,
# the program as a child.
add_executable(test_fg_input ${CMAKE_CURRENT_LIST_DIR}/test_input.cpp ${CMAKE_CURRENT_LIST_DIR}/test_nsort.cpp)
target_link_libraries(test_fg_input PRIVATE testkit facetgen_core GTest::gtest_main)
gtest_discover_tests(test_fg_input DISCOVERY_MODE PRE_TEST)

add_executable(test_fg_prog ${CMAKE_CURRENT_LIST_DIR}/test_facetgen.cpp)
target_link_libraries(test_fg_prog PRIVATE testkit GTest::gtest_main)
add_dependencies(test_fg_prog facetgen)
gtest_discover_tests(test_fg_prog DISCOVERY_MODE PRE_TEST)
