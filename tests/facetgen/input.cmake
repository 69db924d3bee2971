
# Real survey files through the programs: signs, separators, long ids, the
# run summary and log, refusals and help.
add_executable(test_fg_rules ${CMAKE_CURRENT_LIST_DIR}/test_input_rules.cpp)
target_link_libraries(test_fg_rules PRIVATE testkit GTest::gtest_main)
add_dependencies(test_fg_rules facetgen seamjoin dtmbuild project install_prog)
gtest_discover_tests(test_fg_rules DISCOVERY_MODE PRE_TEST)
