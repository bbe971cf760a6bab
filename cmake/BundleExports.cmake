# A plug-in bundle exports its format's entry points and nothing else. Hidden visibility is not enough on its
# own: libstdc++ declares its namespace with default visibility, so every std:: template that the plug-in's code
# instantiates (vectors, strings, maps, ...) would be exported too, and a host that has instantiated the same
# template could be handed the plug-in's copy or the other way round. A linker version script names the entry
# points and makes everything else local.

set(TARN_VST3_ENTRY_POINTS GetPluginFactory ModuleEntry ModuleExit)
set(TARN_LV2_ENTRY_POINTS lv2_descriptor lv2ui_descriptor)

# tarn_export_only_entry_points(TARGET FORMAT): FORMAT is VST3 or LV2.
function(tarn_export_only_entry_points target format)
    list(JOIN TARN_${format}_ENTRY_POINTS "; " entry_points)
    set(script "${CMAKE_BINARY_DIR}/exports/${format}.map")
    file(CONFIGURE OUTPUT "${script}" CONTENT "{\n    global: ${entry_points};\n    local: *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
