# Regenerates the library into SCRATCH and compares every file with LIBRARY byte by byte.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} --out ${SCRATCH} --quiet RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "ir-generator failed: ${result}")
endif()

file(GLOB generated RELATIVE ${SCRATCH} ${SCRATCH}/*.wav)
list(LENGTH generated count)

if(NOT count EQUAL 55)
    message(FATAL_ERROR "expected 55 responses, got ${count}")
endif()

foreach(name IN LISTS generated)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/${name} ${LIBRARY}/${name} RESULT_VARIABLE different)

    if(different)
        message(FATAL_ERROR "${name} differs from the committed library")
    endif()
endforeach()

message(STATUS "all 55 responses regenerate byte-identical")
