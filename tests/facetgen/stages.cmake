# Triangulation stages and strip output: the modules in-process, the program
# as a child on fixtures and on the real samples.
add_executable(test_fg_stages
  ${CMAKE_CURRENT_LIST_DIR}/test_cross.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_boundary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_octants.cpp)
target_link_libraries(test_fg_stages PRIVATE testkit facetgen_core GTest::gtest_main)
gtest_discover_tests(test_fg_stages DISCOVERY_MODE PRE_TEST)

add_executable(test_fg_strips ${CMAKE_CURRENT_LIST_DIR}/test_strips.cpp)
target_link_libraries(test_fg_strips PRIVATE testkit GTest::gtest_main)
add_dependencies(test_fg_strips facetgen)
gtest_discover_tests(test_fg_strips DISCOVERY_MODE PRE_TEST)
