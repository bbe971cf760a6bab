# cmake --install puts every product that was built where Linux hosts and shells look for it:
#
#   without a prefix     ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share/doc/tarn-processor   (the user's folders)
#   with --prefix P      P/lib/vst3, P/lib/lv2, P/bin, P/share/doc/tarn-processor           (e.g. /usr, as root)
#
# The choice is made when installing, so one build serves both; CMake's default prefix /usr/local counts as none.
# DESTDIR stages either. Products that were not
# built (e.g. a build of the VST3 bundles only) are skipped with a message. scripts/install.sh wraps this and
# removes the same files again (--uninstall).

set(tarn_install_products
    "vst3|$<TARGET_FILE_DIR:TarnProcessorLite_VST3>/../.."
    "vst3|$<TARGET_FILE_DIR:TarnProcessor_VST3>/../..")
set(tarn_product_targets TarnProcessorLite_VST3 TarnProcessor_VST3)
if(TARN_BUILD_LV2)
    list(APPEND tarn_install_products
        "lv2|$<TARGET_FILE_DIR:TarnProcessorLite_LV2>"
        "lv2|$<TARGET_FILE_DIR:TarnProcessor_LV2>")
    list(APPEND tarn_product_targets TarnProcessorLite_LV2 TarnProcessor_LV2)
endif()
if(TARN_BUILD_STANDALONE)
    list(APPEND tarn_install_products "bin:tarn-processor-standalone|$<TARGET_FILE:TarnProcessor_Standalone>")
    list(APPEND tarn_product_targets TarnProcessor_Standalone)
endif()
if(TARN_BUILD_TOOLS)
    list(APPEND tarn_install_products "bin:tarn-render|$<TARGET_FILE:tarn-render>")
    list(APPEND tarn_product_targets tarn-render)
endif()
list(APPEND tarn_install_products
    "doc|${TARN_USER_GUIDE_HTML}"
    "doc|${CMAKE_SOURCE_DIR}/README.md"
    "doc|${CMAKE_SOURCE_DIR}/LICENSE"
    "doc:credits/impulse-responses.md|${CMAKE_SOURCE_DIR}/resources/impulse-responses/README.md"
    "doc:credits/artwork-and-fonts.md|${CMAKE_SOURCE_DIR}/resources/ui/README.md"
    "doc:credits/LICENSE-Roboto.txt|${CMAKE_SOURCE_DIR}/resources/ui/LICENSE-Roboto.txt")

install(CODE "
    set(TARN_PRODUCTS [==[${tarn_install_products}]==])
    set(TARN_STRIP [==[${CMAKE_STRIP}]==])
    include([==[${CMAKE_SOURCE_DIR}/cmake/InstallProducts.cmake]==])
")

# What is installed and nothing else (the user guide comes with the bundles): scripts/package.sh and
# scripts/install.sh build this target rather than everything.
add_custom_target(TarnProducts)
add_dependencies(TarnProducts ${tarn_product_targets})
