# Runs when installing (see Install.cmake). TARN_PRODUCTS lists "KIND[:NAME]|PATH" entries: KIND vst3, lv2, bin
# or doc says the folder, NAME (optional) the installed name, PATH what was built. With --strip, the installed
# programs and shared objects lose their symbol tables (TARN_STRIP is the strip program).

function(tarn_strip_installed path)
    if(NOT CMAKE_INSTALL_DO_STRIP OR NOT TARN_STRIP)
        return()
    endif()
    if(IS_DIRECTORY "${path}")
        file(GLOB_RECURSE programs "${path}/*.so")
    else()
        set(programs "${path}")
    endif()
    foreach(program IN LISTS programs)
        execute_process(COMMAND "${TARN_STRIP}" "${program}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endfunction()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    if("$ENV{HOME}" STREQUAL "")
        message(FATAL_ERROR "HOME is not set: say where to install with --prefix")
    endif()
    set(home "$ENV{HOME}")
    set(folders vst3 "${home}/.vst3" lv2 "${home}/.lv2" bin "${home}/.local/bin"
        doc "${home}/.local/share/doc/tarn-processor")
else()
    set(folders vst3 "${CMAKE_INSTALL_PREFIX}/lib/vst3" lv2 "${CMAKE_INSTALL_PREFIX}/lib/lv2"
        bin "${CMAKE_INSTALL_PREFIX}/bin" doc "${CMAKE_INSTALL_PREFIX}/share/doc/tarn-processor")
endif()

foreach(product IN LISTS TARN_PRODUCTS)
    string(REPLACE "|" ";" parts "${product}")
    list(GET parts 0 kind_and_name)
    list(GET parts 1 path)
    string(REPLACE ":" ";" kind_and_name "${kind_and_name}")
    list(GET kind_and_name 0 kind)
    list(LENGTH kind_and_name has_name)

    list(FIND folders "${kind}" kind_index)
    math(EXPR folder_index "${kind_index} + 1")
    list(GET folders ${folder_index} folder)

    get_filename_component(path "${path}" ABSOLUTE)
    get_filename_component(built_name "${path}" NAME)
    set(name "${built_name}")
    if(has_name EQUAL 2)
        list(GET kind_and_name 1 name)
    endif()

    if(NOT EXISTS "${path}")
        message(STATUS "Not built, not installed: ${path}")
        continue()
    endif()

    set(destination "$ENV{DESTDIR}${folder}/${name}")
    get_filename_component(destination_folder "${destination}" DIRECTORY)
    get_filename_component(destination_name "${destination}" NAME)

    if(IS_DIRECTORY "${path}")
        # A bundle is replaced as a whole, so that no file of an older version stays inside.
        file(REMOVE_RECURSE "${destination}")
        file(INSTALL "${path}" DESTINATION "${destination_folder}" USE_SOURCE_PERMISSIONS)
        tarn_strip_installed("${destination}")
    elseif(kind STREQUAL "bin")
        file(INSTALL "${path}" DESTINATION "${destination_folder}" RENAME "${destination_name}" USE_SOURCE_PERMISSIONS)
        tarn_strip_installed("${destination}")
    else()
        file(INSTALL "${path}" DESTINATION "${destination_folder}" RENAME "${destination_name}")
    endif()
endforeach()
