# Checks under Wine that "tuvolo.exe -hj" shows the Japanese help on a
# console as its characters, not as the bytes of its UTF-8 read in the
# console's code page: in a pseudo-terminal, made by script(1), Wine gives
# the program a console and shows the console's characters on the terminal
# in the terminal's character set (UTF-8 here). What the terminal shows must
# then be exactly the bytes that tuvolo writes into a file when redirected
# (which the end-to-end tests compare with the help text itself).
#
# (the settings: wine_console.cmake)
include("${CMAKE_CURRENT_LIST_DIR}/wine_console.cmake")
file(MAKE_DIRECTORY "${WORK}")

execute_under_wine("tuvolo.exe -hj, redirected" FILES "${WORK}/redirected-err.txt"
  ARGS COMMAND "${EMULATOR}" "${TUVOLO}" -hj
  INPUT_FILE /dev/null OUTPUT_FILE "${WORK}/redirected.txt" ERROR_FILE "${WORK}/redirected-err.txt")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tuvolo.exe -hj, redirected, ended with ${status}")
endif()

run_on_wine_console("${WORK}" shown -hj)

file(READ "${WORK}/redirected.txt" redirected)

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
