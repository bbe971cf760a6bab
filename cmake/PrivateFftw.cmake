# FFTW (single precision) as the convolution engine's private copy. A host process may hold other FFTW users (the
# host itself, other plug-ins): if they shared our copy, their fftwf_cleanup() would free our plans and the wisdom
# they import would change our plans and so the bits of a render. So we link Debian's static libfftw3f.a (built
# position-independent) with every symbol it defines renamed from fftwf_... to korvane_fftwf_..., in every binary
# that links TarnCore (tests and benchmarks as well as the bundles), and a shared object that links it (each
# plug-in bundle) also keeps those symbols out of its dynamic symbol table.
#
# Defines the imported libraries TarnPrivateFftw (single precision; FftPlans.cpp declares FFTW's API under the new
# names) and TarnPrivateFftwDouble (double precision, korvane_fftw_..., for Fft.cpp).

find_path(TARN_FFTW_INCLUDE_DIR fftw3.h REQUIRED)
set(TARN_PRIVATE_FFTW_PREFIX korvane_)

# tarn_private_fftw(<target> <Debian's static archive>): the imported library <target>, that archive with its
# symbols renamed.
function(tarn_private_fftw target archive_name)
    find_library(TARN_${target}_STATIC_ARCHIVE NAMES ${archive_name} REQUIRED)
    set(input "${TARN_${target}_STATIC_ARCHIVE}")
    string(REGEX REPLACE "^lib" "lib${TARN_PRIVATE_FFTW_PREFIX}" output_name "${archive_name}")
    set(output "${CMAKE_BINARY_DIR}/private-fftw/${output_name}")

    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}"
                "-DINPUT=${input}"
                "-DOUTPUT=${output}"
                "-DPREFIX=${TARN_PRIVATE_FFTW_PREFIX}"
                "-DNM=${CMAKE_NM}"
                "-DOBJCOPY=${CMAKE_OBJCOPY}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RenameArchiveSymbols.cmake"
        DEPENDS "${input}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RenameArchiveSymbols.cmake"
        COMMENT "Making FFTW's private copy (${output_name})"
        VERBATIM)
    add_custom_target(${target}Archive DEPENDS "${output}")

    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION "${output}"
        INTERFACE_INCLUDE_DIRECTORIES "${TARN_FFTW_INCLUDE_DIR}"
        INTERFACE_LINK_LIBRARIES m)
    add_dependencies(${target} ${target}Archive)

    # Every shared object of the project (each plug-in bundle) keeps the private copy's symbols to itself: linked
    # in through TarnCore, they would otherwise be exported. (A link option on TarnCore does not reach the bundles,
    # which link it through JUCE's shared-code library.)
    foreach(kind IN ITEMS SHARED MODULE)
        set(CMAKE_${kind}_LINKER_FLAGS "${CMAKE_${kind}_LINKER_FLAGS} -Wl,--exclude-libs,${output_name}" PARENT_SCOPE)
    endforeach()
endfunction()

# The engine's single precision (FftPlans: korvane_fftwf_...), and the response synthesis' double precision (Fft:
# korvane_fftw_...), kept away from other FFTW users for the same reasons.
tarn_private_fftw(TarnPrivateFftw libfftw3f.a)
tarn_private_fftw(TarnPrivateFftwDouble libfftw3.a)

# The system's shared FFTW, for the code that measures against it or plays another FFTW user in the tests.
pkg_check_modules(TARN_SYSTEM_FFTW REQUIRED IMPORTED_TARGET fftw3f)
