# Debug builds (development, the tests, the sanitizer builds) precompile JUCE's headers, which nearly every source
# of ours includes and which take most of its compile time. Other builds compile from the plain headers: what
# ships stays as reproducible as before (a precompiled header is a memory image, not a reproducible file).
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.
#
# A target's precompiled header is made with the target's flags; each source gets it forced in first. Headers
# that a source includes again cost nothing (include guards), so no source has to change.

set(TARN_PRECOMPILED_JUCE_HEADERS
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>)

# tarn_precompile_headers(TARGET [HEADER...]): JUCE's headers and the given ones, precompiled for TARGET.
function(tarn_precompile_headers target)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_precompile_headers(${target} PRIVATE ${TARN_PRECOMPILED_JUCE_HEADERS} ${ARGN})
    endif()
endfunction()

# tarn_reuse_precompiled_headers(TARGET FROM): TARGET uses FROM's precompiled header (same compiler settings
# as far as the headers go), so it is made once.
function(tarn_reuse_precompiled_headers target from)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()
