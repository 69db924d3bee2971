# Triangulation, faults, crossings, boundary and strip finishing.
list(APPEND FACETGEN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cross.cpp
  ${CMAKE_CURRENT_LIST_DIR}/octant_pass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/passes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boundary.cpp)
# build_strip runs the stages after nsort.
add_compile_definitions(FACETGEN_STAGES)
