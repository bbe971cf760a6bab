/*
 * Checks where the user guide is looked up from a plug-in or program binary. Throw-away file trees
 * reproduce each bundle layout, with the vendor page as the fallback. A final test runs the same
 * lookup against the binaries the build actually produced and checks that each carries a guide
 * naming the build's version.
 */
#include "services/UserGuide.h"

#include <gtest/gtest.h>

namespace korvane::test
{
namespace
{
// The address the guide falls back to when no page is found beside the binary.
const juce::URL vendorPage ("https://korvane.example.com/tarn-processor/");

/** Files (relative paths) in a fresh folder; deleted with it. */
class FileTree
{
public:
    // Creates each file with its parent folders. The content is irrelevant; only the file's
    // existence matters.
    explicit FileTree (std::initializer_list<const char*> paths)
    {
        for (const auto* path : paths)
        {
            root.getChildFile (path).getParentDirectory().createDirectory();
            root.getChildFile (path).replaceWithText ("x");
        }
    }

    ~FileTree() { root.deleteRecursively(); }

    juce::File operator[] (const char* path) const { return root.getChildFile (path); }

private:
    // A fresh, unique name in the temporary folder; the folders under it are created by the
    // constructor and removed by the destructor.
    juce::File root = juce::File::createTempFile ("user-guide-test");
};
} // namespace

TEST (UserGuide, IsFoundWhereEachKindOfBundleCarriesIt)
{
    struct Case
    {
        const char* module;
        const char* page;
    };
    // One case per bundle kind: the VST3 Resources folder, the LV2 bundle root, beside a
    // standalone binary, and the installed share/doc folder under the binary's prefix.
    const Case cases[] = {
        { "X.vst3/Contents/x86_64-linux/X.so", "X.vst3/Contents/Resources/user-guide.html" },
        { "X.lv2/libX.so", "X.lv2/user-guide.html" },
        { "artefacts/Standalone/X", "artefacts/Standalone/user-guide.html" },
        { "prefix/bin/tarn-processor-standalone", "prefix/share/doc/tarn-processor/user-guide.html" },
    };

    for (const auto& [module, page] : cases)
    {
        SCOPED_TRACE (module);
        const FileTree tree{ module, page };
        const UserGuide guide (tree[module], vendorPage);

        EXPECT_EQ (guide.findPage(), tree[page]);
        EXPECT_EQ (guide.getAddress().getLocalFile(), tree[page]);
    }
}

TEST (UserGuide, WithoutThePageTheVendorsPageStandsIn)
{
    const FileTree tree{ "X.vst3/Contents/x86_64-linux/X.so", "X.vst3/Contents/Resources/other.html" };
    const UserGuide guide (tree["X.vst3/Contents/x86_64-linux/X.so"], vendorPage);

    // A bundle holding only some other page yields an empty File, not that page.
    EXPECT_EQ (guide.findPage(), juce::File());
    // Compared without URL parameters.
    EXPECT_EQ (guide.getAddress().toString (false), vendorPage.toString (false));
}

// The build puts the guide into every bundle where the help button looks for it.
TEST (UserGuide, EveryBuiltBundleCarriesTheGuideOfItsVersion)
{
    for (const auto* binary : { TARN_TARNPROCESSORLITE_VST3_BINARY,
                                TARN_TARNPROCESSOR_VST3_BINARY,
                                TARN_TARNPROCESSORLITE_LV2_BINARY,
                                TARN_TARNPROCESSOR_LV2_BINARY,
                                TARN_TARNPROCESSOR_STANDALONE_BINARY })
    {
        // An empty path means that binary was not built in this configuration, so it is skipped.
        if (*binary == 0)
            continue;

        SCOPED_TRACE (binary);
        const auto page = UserGuide (juce::File (binary), vendorPage).findPage();

        ASSERT_TRUE (page.existsAsFile());
        // The version macro is pasted onto the literal at compile time.
        EXPECT_TRUE (page.loadFileAsString().containsIgnoreCase ("version " TARN_VERSION_STRING));
    }
}

} // namespace korvane::test
