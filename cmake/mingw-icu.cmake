# ICU for the MinGW-w64 build: static libraries built from Debian's ICU source
# package by scripts/icu-windows (the same ICU version the Linux build links),
# with a data package that holds only the UTS #46 mapping tables. The script
# keeps its result in a cache outside the build folder; pass
# -DTUVOLO_MINGW_ICU_ROOT=<folder> to use a build made elsewhere.
set(TUVOLO_MINGW_ICU_ROOT "" CACHE PATH "ICU built by scripts/icu-windows (empty: run the script)")

if(NOT TUVOLO_MINGW_ICU_ROOT OR NOT EXISTS "${TUVOLO_MINGW_ICU_ROOT}/tuvolo-icu-complete")
  message(STATUS "Getting ICU for Windows (scripts/icu-windows; the first time builds it)")
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/icu-windows"
    OUTPUT_VARIABLE tuvolo_icu_root
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE tuvolo_icu_status)
  if(NOT tuvolo_icu_status EQUAL 0)
    message(FATAL_ERROR "scripts/icu-windows failed (status ${tuvolo_icu_status})")
  endif()
  set(TUVOLO_MINGW_ICU_ROOT "${tuvolo_icu_root}" CACHE PATH
    "ICU built by scripts/icu-windows (empty: run the script)" FORCE)
endif()
message(STATUS "ICU for Windows: ${TUVOLO_MINGW_ICU_ROOT}")

add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES
  IMPORTED_LOCATION "${TUVOLO_MINGW_ICU_ROOT}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${TUVOLO_MINGW_ICU_ROOT}/lib/libsicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TUVOLO_MINGW_ICU_ROOT}/include"
  # Static ICU: its headers must not declare the functions as DLL imports.
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")

# ICU's licence asks to travel with the binary.
set(TUVOLO_ICU_LICENSE "${TUVOLO_MINGW_ICU_ROOT}/share/icu/LICENSE")
