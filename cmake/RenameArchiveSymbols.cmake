# cmake -DINPUT=<archive> -DOUTPUT=<archive> -DPREFIX=<prefix> -DNM=<nm> -DOBJCOPY=<objcopy> -P RenameArchiveSymbols.cmake
#
# Copies a static library with every global symbol its members define renamed to PREFIX followed by the old name
# (references between its members follow; references to other libraries keep their names).

foreach(variable INPUT OUTPUT PREFIX NM OBJCOPY)
    if(NOT ${variable})
        message(FATAL_ERROR "RenameArchiveSymbols.cmake needs -D${variable}=...")
    endif()
endforeach()

execute_process(COMMAND "${NM}" --defined-only --extern-only "${INPUT}"
    OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${INPUT}")
endif()

# "<address> <type> <name>" lines; member names and blank lines in between.
string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [A-Za-z_][A-Za-z0-9_]*" definitions "${listing}")
set(names "")
foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${definition}")
    list(APPEND names "${name}")
endforeach()
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count EQUAL 0)
    message(FATAL_ERROR "${INPUT} defines no global symbol")
endif()

set(map "")
foreach(name IN LISTS names)
    string(APPEND map "${name} ${PREFIX}${name}\n")
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}.symbols" "${map}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${OBJCOPY}" "--redefine-syms=${OUTPUT}.symbols" "${INPUT}" "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} could not rename the symbols of ${INPUT}")
endif()
