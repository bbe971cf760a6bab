# JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping (a std::vector) in every process call,
# which allocates on the audio thread. The wrapper reaches the header through the module include path, so a
# copy of that header with the copy turned into a reference, found first on the VST3 target's include path,
# keeps the host's process call free of allocations. The fix is one token; if JUCE's header ever changes, the
# patch is skipped with a message rather than applied to unknown code.
function(tarn_patch_juce_vst3_wrapper vst3_target)
    get_target_property(module_path juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(patch_root "${CMAKE_BINARY_DIR}/juce-patches")
    set(patched "${patch_root}/juce_audio_processors/format_types/juce_VST3Common.h")

    file(READ "${original}" text)
    set(copying_line "            const auto mapping = map[busIndex];")
    string(FIND "${text}" "${copying_line}" position)

    if(position EQUAL -1)
        message(STATUS "JUCE's VST3 channel mapping copy not found; the wrapper is built unpatched")
        return()
    endif()

    string(REPLACE "${copying_line}" "            const auto& mapping = map[busIndex];" text "${text}")
    file(CONFIGURE OUTPUT "${patched}" CONTENT "${text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${vst3_target} BEFORE PRIVATE "${patch_root}")
endfunction()
