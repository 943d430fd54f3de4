# What the console checks under Wine share (console_help.cmake,
# console_safety.cmake): their settings, and a run of tuvolo.exe on a console
# that shows what the console showed.
#
# Each script is started as
#   cmake -DSCRIPT=<script(1)> -DEMULATOR=<wine> -DTUVOLO=<tuvolo.exe> -DWORK=<folder> -P <script>
foreach(name SCRIPT EMULATOR TUVOLO WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} needs -D${name}=...")
  endif()
endforeach()
string(ASCII 27 escape)

# Runs tuvolo.exe with the arguments in folder on a console and sets out to
# the characters the console showed. script(1) gives Wine a pseudo-terminal,
# where Wine makes a console and shows its characters in the terminal's
# character set (UTF-8 here), and copies what the terminal shows to its own
# standard output. Wine's cmd starts tuvolo.exe there, so that the console
# is shared as with any command prompt: alone on it, tuvolo would end with
# its note for a double-click and wait for Enter. Wine's drive Z: is the
# machine's root.
function(run_on_wine_console folder out)
  string(REPLACE "/" "\\" tuvolo_windows_path "Z:${TUVOLO}")
  list(JOIN ARGN " " arguments)
  execute_process(COMMAND "${SCRIPT}" -qec "'${EMULATOR}' cmd /c '${tuvolo_windows_path}' ${arguments}" /dev/null
    WORKING_DIRECTORY "${folder}" INPUT_FILE /dev/null OUTPUT_FILE "${folder}/terminal.txt" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tuvolo.exe ${arguments}, on a console, ended with ${status}")
  endif()
  file(READ "${folder}/terminal.txt" shown)
  # The terminal's own additions: the escape sequences with which Wine hides
  # and shows the cursor, and a carriage return before each line end (the
  # console's, and the terminal's own before the line feed).
  string(REGEX REPLACE "${escape}\\[[0-9;?]*[A-Za-z]" "" shown "${shown}")
  string(REPLACE "\r" "" shown "${shown}")
  set(${out} "${shown}" PARENT_SCOPE)
endfunction()
