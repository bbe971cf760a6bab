# JUCE's modules, compiled once per build into the static library TarnJuce, which everything links: both editions'
# bundles and the standalone monitor (through TarnCore), the tests, tarn-render and the other tools.
#
# It is built with what all of them need: the plug-in side (audio utils, DSP, JACK for the standalone monitor,
# loaded only when used) and the host side (VST3 hosting, FLAC and Ogg Vorbis through Debian's libraries). In a
# bundle the host side is never called, and it cannot clash with JUCE in a host: the library is compiled
# position-independent with hidden symbols, so a bundle exports only its entry points. With VST3 hosting
# compiled in, JUCE's VST3 wrapper takes the VST3 SDK's classes from here instead of compiling them again.
#
# The settings that change JUCE's headers (hosting, codecs, modal loops, debug or not, ...) are PUBLIC: a target
# that includes JUCE must see the classes as they were compiled. Those that belong to one binary (the plug-in
# format it is built as, the JACK client's name) are left to the formats' targets.

pkg_check_modules(TARN_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)

add_library(TarnJuce STATIC)

target_compile_definitions(TarnJuce
    PRIVATE
        JUCE_STANDALONE_APPLICATION=0
        JucePlugin_Build_Standalone=0
        # The standalone monitor talks to JACK (loaded when first used) as well as ALSA.
        JUCE_JACK=1
        JUCE_JACK_CLIENT_NAME="Tarn Processor"
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

target_link_libraries(TarnJuce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        PkgConfig::TARN_CODECS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)

set_target_properties(TarnJuce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

tarn_export_juce_usage(TarnJuce)
tarn_silence_juce_sources(TarnJuce)
