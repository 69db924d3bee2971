# list(APPEND FACETGEN_SOURCES ...) for the triangulation stages and strip output
