#include "support/EditorTestSupport.h"

#include "editor/ControlView.h"

#include <gtest/gtest.h>

namespace korvane::test
{
TEST (HelpButton, OpensTheEditionsVendorPageWhenNoGuideIsShipped)
{
    // The test program carries no guide beside it: each edition's vendor page stands in.
    for (const auto* edition : { &Edition::lite(), &Edition::full() })
    {
        OpenEditor open (*edition);
        juce::String opened;
        open.editor->setHelpPageOpener ([&opened] (const juce::URL& page) { opened = page.toString (false); });

        findChild<ControlView> (*open.editor)->getHelpButton().onClick();

        EXPECT_EQ (opened,
                   edition->isFull() ? AudioPluginAudioProcessorEditor::fullEditionHelpPageAddress
                                     : AudioPluginAudioProcessorEditor::helpPageAddress);
    }
}
} // namespace korvane::test
