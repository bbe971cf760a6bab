# Two fixes to JUCE 7.0.5's VST3 wrapper, in a copy of the header it reaches through the module include path,
# found first on the VST3 target's include path. Each fix is a few tokens; if JUCE's header ever changes, a fix
# whose line is not found is skipped with a message rather than applied to unknown code.
#
# 1. The wrapper copies each input bus's channel mapping (a std::vector) in every process call, which allocates
#    on the audio thread: the copy becomes a reference.
# 2. A host that hands more channels than its bus arrangement has (Ardour 7 passes every pin of the plug-in's
#    default bus, 24, after setting an arrangement of the track's 6 or 12) gets silence and a JUCE assertion in
#    every block: the wrapper takes the arrangement's channels, the first ones, and ignores the rest. A host that
#    hands fewer still gets silence.
# Replaces the line in the caller's text (and counts it in applied), or says that it is not there.
macro(tarn_juce_header_fix line replacement)
    string(FIND "${text}" "${line}" position)

    if(position EQUAL -1)
        message(STATUS "JUCE's VST3 wrapper: \"${line}\" not found; that fix is not applied")
    else()
        string(REPLACE "${line}" "${replacement}" text "${text}")
        math(EXPR applied "${applied} + 1")
    endif()
endmacro()

function(tarn_patch_juce_vst3_wrapper vst3_target)
    get_target_property(module_path juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(original "${module_path}/juce_audio_processors/format_types/juce_VST3Common.h")
    set(patch_root "${CMAKE_BINARY_DIR}/juce-patches")
    set(patched "${patch_root}/juce_audio_processors/format_types/juce_VST3Common.h")

    file(READ "${original}" text)
    set(applied 0)

    # The lines hold semicolons, which a CMake list would split: each fix is spelt out.
    tarn_juce_header_fix(
        "            const auto mapping = map[busIndex];"
        "            const auto& mapping = map[busIndex];")
    tarn_juce_header_fix(
        "std::any_of (busPtr, busPtr + it->numChannels, [] (auto* ptr) { return ptr == nullptr; });"
        "std::any_of (busPtr, busPtr + jmin ((int) mapIterator->size(), (int) it->numChannels), [] (auto* ptr) { return ptr == nullptr; });")
    tarn_juce_header_fix(
        "(anyChannelIsNull || (int) mapIterator->size() != it->numChannels))"
        "(anyChannelIsNull || (int) mapIterator->size() > it->numChannels))")

    if(applied EQUAL 0)
        return()
    endif()

    file(CONFIGURE OUTPUT "${patched}" CONTENT "${text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${vst3_target} BEFORE PRIVATE "${patch_root}")
endfunction()
