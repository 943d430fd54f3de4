# ICU for a cross build whose target Debian's multiarch cannot serve: static
# libraries built from Debian's ICU source package by scripts/icu-cross (the
# same ICU version the native build links), with a data package that holds
# only the UTS #46 mapping tables, in the target's byte order. The toolchain
# file names the target in TUVOLO_CROSS_ICU. The script keeps its result in
# a cache outside the build folder; pass -DTUVOLO_CROSS_ICU_ROOT=<folder> to
# use a build made elsewhere.
set(TUVOLO_CROSS_ICU_ROOT "" CACHE PATH "ICU built by scripts/icu-cross (empty: run the script)")

if(NOT TUVOLO_CROSS_ICU_ROOT OR NOT EXISTS "${TUVOLO_CROSS_ICU_ROOT}/tuvolo-icu-complete")
  message(STATUS "Getting ICU for ${TUVOLO_CROSS_ICU} (scripts/icu-cross; the first time builds it)")
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/icu-cross" ${TUVOLO_CROSS_ICU}
    OUTPUT_VARIABLE tuvolo_icu_root
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE tuvolo_icu_status)
  if(NOT tuvolo_icu_status EQUAL 0)
    message(FATAL_ERROR "scripts/icu-cross ${TUVOLO_CROSS_ICU} failed (status ${tuvolo_icu_status})")
  endif()
  set(TUVOLO_CROSS_ICU_ROOT "${tuvolo_icu_root}" CACHE PATH
    "ICU built by scripts/icu-cross (empty: run the script)" FORCE)
endif()
message(STATUS "ICU for ${TUVOLO_CROSS_ICU}: ${TUVOLO_CROSS_ICU_ROOT}")

add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES
  IMPORTED_LOCATION "${TUVOLO_CROSS_ICU_ROOT}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${TUVOLO_CROSS_ICU_ROOT}/lib/libicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TUVOLO_CROSS_ICU_ROOT}/include"
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES "ICU::data;${CMAKE_DL_LIBS}")
