# Renders tuvolo.exe's application icon into one .ico file (cmake -P): the
# drawing for small sizes at 16, 20 and 24 pixels, the full drawing at 32, 40,
# 48 and 64 pixels (stored as bitmaps) and at 256 pixels (stored as PNG, as
# Windows takes it at that size).
#
#   cmake -DRSVG_CONVERT=<rsvg-convert> -DICOTOOL=<icotool> -DDRAWING=<svg>
#         -DSMALL_DRAWING=<svg> -DWORK=<folder> -DICON=<.ico> -P windows-icon.cmake
foreach(name RSVG_CONVERT ICOTOOL DRAWING SMALL_DRAWING WORK ICON)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "windows-icon.cmake needs -D${name}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY "${WORK}")

function(render drawing size out)
  execute_process(COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --output "${out}" "${drawing}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rsvg-convert could not render ${drawing} at ${size} px")
  endif()
endfunction()

set(bitmaps)
foreach(size 16 20 24)
  render("${SMALL_DRAWING}" ${size} "${WORK}/tuvolo-${size}.png")
  list(APPEND bitmaps "${WORK}/tuvolo-${size}.png")
endforeach()
foreach(size 32 40 48 64)
  render("${DRAWING}" ${size} "${WORK}/tuvolo-${size}.png")
  list(APPEND bitmaps "${WORK}/tuvolo-${size}.png")
endforeach()
render("${DRAWING}" 256 "${WORK}/tuvolo-256.png")

execute_process(COMMAND "${ICOTOOL}" --create --output "${ICON}" ${bitmaps} --raw "${WORK}/tuvolo-256.png"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "icotool could not make ${ICON}")
endif()
