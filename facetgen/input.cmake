# list(APPEND FACETGEN_SOURCES ...) for start-up, input, strip plan and bucketing
