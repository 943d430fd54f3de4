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

# Wine's rare start failure (tests/windows/wine_start.sh, docs/windows.md):
# with the channel err+virtual on, Wine writes this line where the program's
# standard error goes; a fault of tuvolo's never does.
set(wine_start_failure_line "err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data")

# execute_process with the arguments after ARGS, once more when one of the
# files after FILES (where the run leaves what it printed) holds Wine's line,
# with a line saying so; sets status to the last run's result.
function(execute_under_wine label)
  cmake_parse_arguments(PARSE_ARGV 1 run "" "" "FILES;ARGS")
  foreach(attempt 1 2)
    execute_process(${run_ARGS} RESULT_VARIABLE result)
    set(wine_failed FALSE)
    foreach(file IN LISTS run_FILES)
      if(EXISTS "${file}")
        file(READ "${file}" printed)
        string(FIND "${printed}" "${wine_start_failure_line}" at)
        if(NOT at EQUAL -1)
          set(wine_failed TRUE)
        endif()
      endif()
    endforeach()
    if(NOT wine_failed OR attempt EQUAL 2)
      break()
    endif()
    message(STATUS "wine-start: Wine failed to start ${label} (\"failed to map the shared user data\", "
      "Wine's own start failure, see docs/windows.md); running it once more")
  endforeach()
  set(status "${result}" PARENT_SCOPE)
endfunction()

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
  execute_under_wine("tuvolo.exe ${arguments} on a console" FILES "${folder}/terminal.txt"
    ARGS COMMAND "${SCRIPT}" -qec "'${EMULATOR}' cmd /c '${tuvolo_windows_path}' ${arguments}" /dev/null
    WORKING_DIRECTORY "${folder}" INPUT_FILE /dev/null OUTPUT_FILE "${folder}/terminal.txt")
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
