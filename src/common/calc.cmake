# ABNT rounding and document validation: plain calculations with no window, database or file.
add_library(common_calc
  ${CMAKE_CURRENT_LIST_DIR}/uArredondaABNT.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uValidaDocumento.cpp
)
target_link_libraries(common_calc PUBLIC platform_core)
# The rounding switches the rounding mode itself; the compiler must not move or fold floating-point
# work across that switch.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/uArredondaABNT.cpp PROPERTIES COMPILE_OPTIONS -frounding-math)
