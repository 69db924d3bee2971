# Add the module sources here: list(APPEND OUTPUT_SOURCES dxb.cpp ...)
