# Arrow C++ is taken from the pyarrow wheel of the build's Python, never from the system:
# the extension must link the very libarrow/libarrow_python that `import pyarrow` loads,
# or tables cannot cross between the two.
execute_process(
  COMMAND "${Python_EXECUTABLE}" -c
    "import pyarrow as pa; pa.create_library_symlinks(); print(pa.get_include()); print(pa.get_library_dirs()[0])"
  OUTPUT_VARIABLE _pa OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" _pa "${_pa}")
list(GET _pa 0 PYARROW_INCLUDE_DIR)
list(GET _pa 1 PYARROW_LIBRARY_DIR)

foreach(_lib arrow arrow_python)
  find_library(PYARROW_${_lib}_LIBRARY NAMES ${_lib} PATHS "${PYARROW_LIBRARY_DIR}" NO_DEFAULT_PATH REQUIRED)
  add_library(pyarrow::${_lib} SHARED IMPORTED)
  set_target_properties(pyarrow::${_lib} PROPERTIES
    IMPORTED_LOCATION "${PYARROW_${_lib}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${PYARROW_INCLUDE_DIR}")
endforeach()
set_property(TARGET pyarrow::arrow_python APPEND PROPERTY INTERFACE_LINK_LIBRARIES pyarrow::arrow)
message(STATUS "Arrow from pyarrow: ${PYARROW_LIBRARY_DIR}")
