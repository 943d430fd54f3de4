# Checks the shipped tuvolo.exe from its headers (cmake -P, with OBJDUMP and
# EXE set): it imports only KnownDLLs, which Windows always takes from
# System32, so that neither a missing DLL nor one put beside the exe can
# matter; it keeps ASLR with high-entropy addresses and NX; and it carries
# its icon, its version information and its application manifest.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()

# The KnownDLLs of Windows 10 and 11 (the registry's Session Manager\KnownDLLs
# list). Any other DLL, bcrypt.dll and ucrtbase.dll among them, is looked for
# beside the executable before System32.
set(known_dlls advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32
  kernel32 msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore
  shell32 shlwapi user32 wldap32 ws2_32)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "no imported DLLs found in ${EXE}")
endif()
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll_lower)
  string(REGEX REPLACE "\\.dll$" "" dll_base "${dll_lower}")
  if(NOT dll_base IN_LIST known_dlls)
    message(FATAL_ERROR "${EXE} imports ${dll}, which is no KnownDLL: Windows would look for it beside the exe first")
  endif()
  message(STATUS "imports ${dll}")
endforeach()

# Address space layout randomisation with 64-bit addresses, and no code run
# from data pages.
foreach(flag HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT)
  if(NOT headers MATCHES "DllCharacteristics[^\n]*\n([\t ]+[A-Z_]+\n)*[\t ]+${flag}\n")
    message(FATAL_ERROR "${EXE} lacks ${flag}")
  endif()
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
