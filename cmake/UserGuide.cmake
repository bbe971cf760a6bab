# The user guide (docs/user-guide.md) as one self-contained HTML page, built by tools/user-guide/make_html.py
# with its pictures inside. Every bundle carries a copy where the editor's help button looks for it: a VST3
# bundle in Contents/Resources, an LV2 bundle beside its shared object, the standalone beside its executable.

# The system's Python, which has Debian's python3-markdown, before any other on the PATH.
find_program(TARN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TARN_PYTHON python3 REQUIRED)
execute_process(COMMAND "${TARN_PYTHON}" -c "import markdown"
    RESULT_VARIABLE tarn_markdown_missing OUTPUT_QUIET ERROR_QUIET)
if(tarn_markdown_missing)
    message(FATAL_ERROR "The user guide needs Python's markdown package (Debian: python3-markdown)")
endif()

set(TARN_USER_GUIDE_SOURCE "${CMAKE_SOURCE_DIR}/docs/user-guide.md")
set(TARN_USER_GUIDE_HTML "${CMAKE_BINARY_DIR}/user-guide/user-guide.html")
file(GLOB tarn_user_guide_pictures CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/*.png"
    "${CMAKE_SOURCE_DIR}/docs/screenshots/*.png")

add_custom_command(OUTPUT "${TARN_USER_GUIDE_HTML}"
    COMMAND "${TARN_PYTHON}" "${CMAKE_SOURCE_DIR}/tools/user-guide/make_html.py"
        --version "${PROJECT_VERSION}" "${TARN_USER_GUIDE_SOURCE}" "${TARN_USER_GUIDE_HTML}"
    DEPENDS "${TARN_USER_GUIDE_SOURCE}" "${CMAKE_SOURCE_DIR}/tools/user-guide/make_html.py"
        ${tarn_user_guide_pictures}
    COMMENT "Writing the user guide"
    VERBATIM)
add_custom_target(TarnUserGuide DEPENDS "${TARN_USER_GUIDE_HTML}")

# tarn_ship_user_guide(TARGET FORMAT): copies the guide into what TARGET (a JUCE format target) builds, before
# TARGET builds and whenever the guide changes (also when TARGET itself has nothing to rebuild).
function(tarn_ship_user_guide target format)
    # The output folders as JUCE sets them (a TARGET_FILE_DIR would make this step depend on the target itself).
    set(library_folder "$<GENEX_EVAL:$<TARGET_PROPERTY:${target},LIBRARY_OUTPUT_DIRECTORY>>")
    if(format STREQUAL "VST3")
        set(destination "${library_folder}/../Resources")
    elseif(format STREQUAL "Standalone")
        set(destination "$<GENEX_EVAL:$<TARGET_PROPERTY:${target},RUNTIME_OUTPUT_DIRECTORY>>")
    else()
        set(destination "${library_folder}")
    endif()

    set(stamp "${CMAKE_BINARY_DIR}/user-guide/${target}.copied")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${destination}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${TARN_USER_GUIDE_HTML}" "${destination}/user-guide.html"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS "${TARN_USER_GUIDE_HTML}"
        VERBATIM)
    add_custom_target(${target}_UserGuide DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_UserGuide)
endfunction()
