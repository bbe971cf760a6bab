# FFTW (single precision) as the convolution engine's private copy. A host process may hold other FFTW users (the
# host itself, other plug-ins): if they shared our copy, their fftwf_cleanup() would free our plans and the wisdom
# they import would change our plans and so the bits of a render. So we link Debian's static libfftw3f.a (built
# position-independent) with every symbol it defines renamed from fftwf_... to korvane_fftwf_..., in every binary
# that links TarnCore (tests and benchmarks as well as the bundles), and a shared object that links it (each
# plug-in bundle) also keeps those symbols out of its dynamic symbol table.
#
# Defines the imported library TarnPrivateFftw; FftPlans.cpp declares FFTW's API under the new names.

find_library(TARN_FFTW_STATIC_ARCHIVE NAMES libfftw3f.a REQUIRED)
find_path(TARN_FFTW_INCLUDE_DIR fftw3.h REQUIRED)

set(TARN_PRIVATE_FFTW_PREFIX korvane_)
set(TARN_PRIVATE_FFTW_ARCHIVE_NAME libkorvane_fftw3f.a)
set(TARN_PRIVATE_FFTW_ARCHIVE "${CMAKE_BINARY_DIR}/private-fftw/${TARN_PRIVATE_FFTW_ARCHIVE_NAME}")

add_custom_command(OUTPUT "${TARN_PRIVATE_FFTW_ARCHIVE}"
    COMMAND "${CMAKE_COMMAND}"
            "-DINPUT=${TARN_FFTW_STATIC_ARCHIVE}"
            "-DOUTPUT=${TARN_PRIVATE_FFTW_ARCHIVE}"
            "-DPREFIX=${TARN_PRIVATE_FFTW_PREFIX}"
            "-DNM=${CMAKE_NM}"
            "-DOBJCOPY=${CMAKE_OBJCOPY}"
            -P "${CMAKE_CURRENT_LIST_DIR}/RenameArchiveSymbols.cmake"
    DEPENDS "${TARN_FFTW_STATIC_ARCHIVE}" "${CMAKE_CURRENT_LIST_DIR}/RenameArchiveSymbols.cmake"
    COMMENT "Making FFTW's private copy (${TARN_PRIVATE_FFTW_ARCHIVE_NAME})"
    VERBATIM)
add_custom_target(TarnPrivateFftwArchive DEPENDS "${TARN_PRIVATE_FFTW_ARCHIVE}")

add_library(TarnPrivateFftw STATIC IMPORTED GLOBAL)
set_target_properties(TarnPrivateFftw PROPERTIES
    IMPORTED_LOCATION "${TARN_PRIVATE_FFTW_ARCHIVE}"
    INTERFACE_INCLUDE_DIRECTORIES "${TARN_FFTW_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES m)
add_dependencies(TarnPrivateFftw TarnPrivateFftwArchive)

# Every shared object of the project (each plug-in bundle) keeps the private copy's symbols to itself: linked in
# through TarnCore, they would otherwise be exported. (A link option on TarnCore does not reach the bundles, which
# link it through JUCE's shared-code library.)
foreach(kind IN ITEMS SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -Wl,--exclude-libs,${TARN_PRIVATE_FFTW_ARCHIVE_NAME}")
endforeach()

# The system's shared FFTW, for the code that measures against it or plays another FFTW user in the tests.
pkg_check_modules(TARN_SYSTEM_FFTW REQUIRED IMPORTED_TARGET fftw3f)
