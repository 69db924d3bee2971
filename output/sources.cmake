list(APPEND OUTPUT_SOURCES dxb.cpp console.cpp dxf.cpp dxb_read.cpp)
