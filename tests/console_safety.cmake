# Checks under Wine that control characters from a station list reach a
# console only in visible form, while redirected standard error keeps their
# bytes: in a pseudo-terminal, made by script(1), Wine gives tuvolo.exe a
# console (see console_help.cmake).
#
# (the settings: wine_console.cmake)
include("${CMAKE_CURRENT_LIST_DIR}/wine_console.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# One good station, and one whose name sets the window title and whose
# stream address clears the screen.
string(ASCII 7 bell)
set(good "alpha\thttp://alpha.example/\tJazz\tJapan\t-\thttp://alpha.example:8000/live\t-\t-\t-\t-\t-\n")
set(bad "bad${escape}]0;title${bell}name\t-\tJazz\tJapan\t-\t${escape}[2Jnot-a-url\thttp://ok.example/\t-\t-\t-\t-\n")
file(WRITE "${WORK}/stations-2022-03-07.rsd" "${good}${bad}")

execute_under_wine("tuvolo.exe -df=-, redirected" FILES "${WORK}/stderr.txt"
  ARGS COMMAND "${EMULATOR}" "${TUVOLO}" -df=- WORKING_DIRECTORY "${WORK}"
  INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/stdout.txt" ERROR_FILE "${WORK}/stderr.txt")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tuvolo.exe, redirected, ended with ${status}")
endif()
file(READ "${WORK}/stderr.txt" redirected)
if(NOT redirected STREQUAL "bad${escape}]0;title${bell}name\n  invalid url => ${escape}[2Jnot-a-url\n")
  message(FATAL_ERROR "redirected standard error is not the list's bytes:\n${redirected}")
endif()

file(REMOVE "${WORK}/ScreamerStations.json" "${WORK}/ScreamerStations.json.1")
run_on_wine_console("${WORK}" shown -df=-)
string(FIND "${shown}" "bad\\u001b]0;title\\u0007name\n  invalid url => \\u001b[2Jnot-a-url\n" visible)
if(visible EQUAL -1)
  message(FATAL_ERROR "the console did not show the control characters in visible form:\n${shown}")
endif()
string(FIND "${shown}" "${escape}]" title_sequence)
if(NOT title_sequence EQUAL -1)
  message(FATAL_ERROR "a title sequence from the list reached the console:\n${shown}")
endif()
message(STATUS "the console showed the list's control characters in visible form")
