# Debug builds (development, the tests, the sanitizer builds) precompile JUCE's headers, which nearly every source
# of ours includes and which take most of its compile time. Other builds compile from the plain headers: what
# ships stays as reproducible as before (a precompiled header is a memory image, not a reproducible file).
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.
#
# A target's precompiled header is made with the target's flags; each source gets it forced in first. Headers
# that a source includes again cost nothing (include guards), so no source has to change. GCC uses a precompiled
# header only with the macros it was made with (-Winvalid-pch, an error with -Werror, says so otherwise), so
# targets with definitions of their own cannot share one: each target with many sources gets its own.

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
