# Start-up, point input, strip plan and bucketing.
list(APPEND FACETGEN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/facetgen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nsort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/build_strip.cpp)
