# Shared compiler settings for the project's own targets.

option(TARN_WARNINGS_AS_ERRORS "Treat warnings in the project's own sources as errors" OFF)

set(TARN_OWN_WARNINGS -Wall -Wextra)
if(TARN_WARNINGS_AS_ERRORS)
    list(APPEND TARN_OWN_WARNINGS -Werror)
endif()

if(TARN_SANITIZERS)
    string(REPLACE "," ";" _tarn_sanitizer_list "${TARN_SANITIZERS}")
    set(TARN_SANITIZER_FLAGS -fno-omit-frame-pointer)
    foreach(_sanitizer IN LISTS _tarn_sanitizer_list)
        list(APPEND TARN_SANITIZER_FLAGS -fsanitize=${_sanitizer})
    endforeach()
    if("undefined" IN_LIST _tarn_sanitizer_list)
        list(APPEND TARN_SANITIZER_FLAGS -fno-sanitize-recover=undefined)
    endif()
    # Everything, JUCE included, is built and linked with the same sanitizers.
    add_compile_options(${TARN_SANITIZER_FLAGS})
    add_link_options(${TARN_SANITIZER_FLAGS})
endif()

# The same sources give the same binaries wherever the tree is: file names recorded in optimised builds are
# relative to the source and build folders, and the only date JUCE records is fixed (see
# tarn_silence_juce_sources). Debug builds keep full paths for the debugger.
set(TARN_BUILD_DATE "Jan  1 2000")
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                    "$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

# Fuzzers need the code under test instrumented for coverage.
if(TARN_BUILD_FUZZERS)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds -Wall -Wextra to the given sources only: JUCE's module sources, compiled into the same targets, keep
# JUCE's own warning settings.
function(tarn_add_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${TARN_OWN_WARNINGS}")
endfunction()

# juce_add_plugin always puts "Fx" first in the VST3 sub-category; replace it by the exact string.
function(tarn_set_vst3_category target category)
    foreach(property IN ITEMS COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(definitions ${target} ${property})
        list(TRANSFORM definitions REPLACE "^JucePlugin_Vst3Category=.*$"
            "JucePlugin_Vst3Category=\"${category}\"")
        set_target_properties(${target} PROPERTIES ${property} "${definitions}")
    endforeach()
endfunction()

# A static library that links JUCE modules privately compiles them once; this gives the library's users the
# modules' include paths and definitions without compiling the module sources again (but not the settings that
# belong to one binary: the plug-in formats it is built as, and the JACK client settings).
function(tarn_export_juce_usage target)
    target_compile_definitions(${target} INTERFACE
        "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,^(JucePlugin_Build_|JUCE_STANDALONE_APPLICATION|JUCE_JACK)>")
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
endfunction()

# JUCE's own module sources, compiled into our targets, are not ours to fix: they build without warnings
# (only our sources get -Wall -Wextra, see tarn_add_own_sources), so that a build's output shows only what
# concerns this project.
function(tarn_silence_juce_sources)
    get_target_property(module_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    file(GLOB juce_module_sources "${module_path}/*/*.cpp" "${module_path}/*/*.c")
    set_source_files_properties(${juce_module_sources} TARGET_DIRECTORY ${ARGN} PROPERTIES COMPILE_OPTIONS "-w")

    # juce_core records the compilation date and time (Time::getCompilationDate); a fixed one keeps builds of
    # the same sources byte-identical.
    set_source_files_properties("${module_path}/juce_core/juce_core.cpp" TARGET_DIRECTORY ${ARGN}
        PROPERTIES COMPILE_OPTIONS "-w;-D__DATE__=\"${TARN_BUILD_DATE}\";-D__TIME__=\"00:00:00\"")
endfunction()
