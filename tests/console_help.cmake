# Checks under Wine that "tuvolo.exe -hj" shows the Japanese help on a
# console as its characters, not as the bytes of its UTF-8 read in the
# console's code page: in a pseudo-terminal, made by script(1), Wine gives
# the program a console and shows the console's characters on the terminal
# in the terminal's character set (UTF-8 here). What the terminal shows must
# then be exactly the bytes that tuvolo writes into a file when redirected
# (which the end-to-end tests compare with the help text itself).
#
#   cmake -DSCRIPT=<script(1)> -DEMULATOR=<wine> -DTUVOLO=<tuvolo.exe> -DWORK=<folder> -P console_help.cmake
foreach(name SCRIPT EMULATOR TUVOLO WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "console_help.cmake needs -D${name}=...")
  endif()
endforeach()
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${EMULATOR}" "${TUVOLO}" -hj
  INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/redirected.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tuvolo.exe -hj, redirected, ended with ${status}")
endif()

# script(1) copies what the terminal shows to its own standard output. Wine's
# cmd starts tuvolo.exe there, so that the console is shared as with any
# command prompt: alone on it, tuvolo would end with its note for a
# double-click and wait for Enter. Wine's drive Z: is the machine's root.
string(REPLACE "/" "\\" tuvolo_windows_path "Z:${TUVOLO}")
execute_process(COMMAND "${SCRIPT}" -qec "'${EMULATOR}' cmd /c '${tuvolo_windows_path}' -hj" /dev/null
  INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/terminal.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tuvolo.exe -hj, on a console, ended with ${status}")
endif()

file(READ "${WORK}/redirected.txt" redirected)
file(READ "${WORK}/terminal.txt" shown)
# The terminal's own additions: the escape sequences with which Wine hides
# and shows the cursor, and a carriage return before each line end (the
# console's, and the terminal's own before the line feed).
string(ASCII 27 escape)
string(REGEX REPLACE "${escape}\\[[0-9;?]*[A-Za-z]" "" shown "${shown}")
string(REPLACE "\r" "" shown "${shown}")

string(FIND "${redirected}" "\r" carriage_return)
if(NOT carriage_return EQUAL -1)
  message(FATAL_ERROR "the redirected help holds a carriage return: the bytes were changed on the way")
endif()
string(FIND "${redirected}" "コマンドライン オプション：" heading)
if(heading EQUAL -1)
  message(FATAL_ERROR "the redirected help lacks its Japanese heading:\n${redirected}")
endif()
if(NOT shown STREQUAL redirected)
  message(FATAL_ERROR "the console showed other characters than the help text:\n"
    "--- shown ---\n${shown}\n--- expected ---\n${redirected}")
endif()
message(STATUS "the console showed the Japanese help as its characters")
