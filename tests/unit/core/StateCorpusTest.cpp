#include "fuzz/StateRestoreTarget.h"

#include <gtest/gtest.h>

namespace korvane
{
namespace
{
// The fuzzer's seed corpus and what it found, run as an ordinary test: every blob is restored into one
// long-lived processor, as the fuzzer does, which must stay sound after each.
TEST (StateCorpus, EveryBlobLeavesTheProcessorSound)
{
    const juce::File corpus (TARN_FUZZ_CORPUS_DIR);
    const auto files = corpus.findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_GE (files.size(), 10);

    AudioPluginAudioProcessor processor;

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFileName();
        const auto problem = test::StateRestoreTarget::run (processor,
                                                            static_cast<const std::uint8_t*> (data.getData()),
                                                            data.getSize());
        EXPECT_EQ (problem, "") << file.getFileName();
    }
}
} // namespace
} // namespace korvane
