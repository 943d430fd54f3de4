# Checks the shipped tuvolo.exe from its headers (cmake -P, with OBJDUMP and
# EXE set): it imports only DLLs that every Windows 10 and 11 has, so the
# static build needs nothing beside it, and it carries its icon, its version
# information and its application manifest.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()

set(system_dlls kernel32.dll advapi32.dll bcrypt.dll shell32.dll msvcrt.dll ucrtbase.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "no imported DLLs found in ${EXE}")
endif()
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower IN_LIST system_dlls AND NOT dll_lower MATCHES "^api-ms-win-crt-.*\\.dll$")
    message(FATAL_ERROR "${EXE} imports ${dll}, which Windows does not ship")
  endif()
  message(STATUS "imports ${dll}")
endforeach()

# Resource types, the first level of the resource directory (which objdump
# indents by three blanks, names and languages further in): 3 the icon's
# images, 14 the icon itself (the group Explorer shows), 16 the version
# information, 24 the manifest.
foreach(type 000003 00000e 000010 000018)
  if(NOT headers MATCHES "\n[0-9a-f]+   Entry: ID: 0x${type}")
    message(FATAL_ERROR "${EXE} lacks the resource of type 0x${type}")
  endif()
endforeach()
