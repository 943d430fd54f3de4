# Checks under Wine that control characters from a station list reach a
# console only in visible form, while redirected standard error keeps their
# bytes: in a pseudo-terminal, made by script(1), Wine gives tuvolo.exe a
# console (see console_help.cmake).
#
#   cmake -DSCRIPT=<script(1)> -DEMULATOR=<wine> -DTUVOLO=<tuvolo.exe> -DWORK=<folder> -P console_safety.cmake
foreach(name SCRIPT EMULATOR TUVOLO WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "console_safety.cmake needs -D${name}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# One good station, and one whose name sets the window title and whose
# stream address clears the screen.
string(ASCII 27 escape)
string(ASCII 7 bell)
set(good "alpha\thttp://alpha.example/\tJazz\tJapan\t-\thttp://alpha.example:8000/live\t-\t-\t-\t-\t-\n")
set(bad "bad${escape}]0;title${bell}name\t-\tJazz\tJapan\t-\t${escape}[2Jnot-a-url\thttp://ok.example/\t-\t-\t-\t-\n")
file(WRITE "${WORK}/stations-2022-03-07.rsd" "${good}${bad}")

execute_process(COMMAND "${EMULATOR}" "${TUVOLO}" -df=- WORKING_DIRECTORY "${WORK}"
  INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/stdout.txt" ERROR_FILE "${WORK}/stderr.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tuvolo.exe, redirected, ended with ${status}")
endif()
file(READ "${WORK}/stderr.txt" redirected)
if(NOT redirected STREQUAL "bad${escape}]0;title${bell}name\n  invalid url => ${escape}[2Jnot-a-url\n")
  message(FATAL_ERROR "redirected standard error is not the list's bytes:\n${redirected}")
endif()

# Started through Wine's cmd, so that the console is shared as with any
# command prompt (console_help.cmake says why).
file(REMOVE "${WORK}/ScreamerStations.json" "${WORK}/ScreamerStations.json.1")
string(REPLACE "/" "\\" tuvolo_windows_path "Z:${TUVOLO}")
execute_process(COMMAND "${SCRIPT}" -qec "'${EMULATOR}' cmd /c '${tuvolo_windows_path}' -df=-" /dev/null
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/terminal.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tuvolo.exe, on a console, ended with ${status}")
endif()
file(READ "${WORK}/terminal.txt" shown)
# Wine's own cursor sequences and carriage returns (console_help.cmake).
string(REGEX REPLACE "${escape}\\[[0-9;?]*[A-Za-z]" "" shown "${shown}")
string(REPLACE "\r" "" shown "${shown}")
string(FIND "${shown}" "bad\\u001b]0;title\\u0007name\n  invalid url => \\u001b[2Jnot-a-url\n" visible)
if(visible EQUAL -1)
  message(FATAL_ERROR "the console did not show the control characters in visible form:\n${shown}")
endif()
string(FIND "${shown}" "${escape}]" title_sequence)
if(NOT title_sequence EQUAL -1)
  message(FATAL_ERROR "a title sequence from the list reached the console:\n${shown}")
endif()
message(STATUS "the console showed the list's control characters in visible form")
