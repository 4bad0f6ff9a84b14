# check_imports.cmake: fails when an executable imports a DLL outside the allowed list.
#
#   cmake -DOBJDUMP=<objdump> -DEXECUTABLE=<file> -DALLOWED=<name,name,...> -P check_imports.cmake
#
# Names compare without regard to case. Prints the import table either way.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP EXECUTABLE ALLOWED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_imports.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed (${result})")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
string(TOLOWER "${ALLOWED}" allowed)
string(REPLACE "," ";" allowed "${allowed}")
set(imported)
set(extra)
foreach(line ${lines})
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  list(APPEND imported ${name})
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST allowed)
    list(APPEND extra ${name})
  endif()
endforeach()

list(JOIN imported ", " imported_text)
message(STATUS "${EXECUTABLE} imports: ${imported_text}")
if(NOT imported)
  message(FATAL_ERROR "no import table found in ${EXECUTABLE}")
endif()
if(extra)
  list(JOIN extra ", " extra_text)
  message(FATAL_ERROR "${EXECUTABLE} imports DLLs that are not always resolved from System32: ${extra_text}")
endif()
