#pragma once

#include <juce_core/juce_core.h>

namespace korvane
{
/**
    Where the user guide of the running build is. Every bundle carries the guide as one HTML page beside its
    code, so that the help button shows the guide of the installed version, also offline:

    - a VST3 bundle in Contents/Resources (its code is in Contents/x86_64-linux),
    - an LV2 bundle, and the standalone in the build tree, beside the shared object or executable,
    - an installed or unpacked standalone in ../share/doc/tarn-processor beside its bin folder.

    When none is there (a bundle copied without it), the vendor's page stands in.
*/
class UserGuide
{
public:
    static constexpr const char* fileName = "user-guide.html";

    /** The guide for the code in moduleFile (a shared object or an executable). */
    UserGuide (juce::File moduleFile, juce::URL fallbackAddress);

    /** The guide for the module this code was linked into. */
    static UserGuide forRunningModule (juce::URL fallbackAddress);

    /** The shipped page, or a default-constructed File when there is none. */
    juce::File findPage() const;

    /** The shipped page as a file address, else the fallback address. */
    juce::URL getAddress() const;

private:
    juce::File moduleFile;
    juce::URL fallbackAddress;
};
} // namespace korvane
