cmake_minimum_required(VERSION 3.25)
# cmake -DNM=nm -DMODULE=window.so -DPROVIDERS="a.a;b.a" -DOUTPUT=base -P ModuleExports.cmake
#
# The symbols the module leaves undefined that the provider archives (the machine's
# libraries) define: what the executable must hold and export for the module, no more.
# Writes OUTPUT.dynlist (a dynamic list for the linker) and OUTPUT.ld (EXTERNs, so that the
# linker takes the archive members that define them even when nothing else calls them).

function(symbols out)
  execute_process(COMMAND ${NM} --format=posix ${ARGN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${ARGN} failed")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    # "name type [value size]"; member headers end with a colon.
    if(line MATCHES "^([^ ]+) [A-Za-z]( |$)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbols(wanted -D --undefined-only ${MODULE})
symbols(provided --defined-only --extern-only ${PROVIDERS})
set(exports)
foreach(name IN LISTS wanted)
  if(name IN_LIST provided)
    list(APPEND exports "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exports)
list(SORT exports)
if(NOT exports)
  message(FATAL_ERROR "${MODULE} takes nothing from the machine's libraries")
endif()

set(dynlist "{\n")
set(script "")
foreach(name IN LISTS exports)
  string(APPEND dynlist "  \"${name}\";\n")
  string(APPEND script "EXTERN(\"${name}\")\n")
endforeach()
string(APPEND dynlist "};\n")
# Rewritten only when they change, so the executable is relinked only then.
file(CONFIGURE OUTPUT ${OUTPUT}.dynlist CONTENT "${dynlist}" @ONLY)
file(CONFIGURE OUTPUT ${OUTPUT}.ld CONTENT "${script}" @ONLY)
