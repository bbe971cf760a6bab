// The standalone monitor's own window and its audio settings window, on a real display (the test runs under
// xvfb-run) with the JACK device open on a server of the test's own: every text of the title bar and of the
// settings fits where it is drawn, with the font it is drawn with, and stands out from what is behind it, in
// both skins and at both of the editor's sizes.

#include "formats/JackFixture.h"
#include "support/MessageLoop.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/SharedApplicationState.h"
#include "editor/TarnLookAndFeel.h"
#include "services/SkinSettings.h"
#include "standalone/MonitorAudioHost.h"
#include "standalone/MonitorLookAndFeel.h"
#include "standalone/MonitorWindow.h"
#include "standalone/XErrorTolerance.h"

#include <cmath>
#include <map>

namespace korvane::test
{
namespace
{
/** WCAG's minimum contrast for text (level AA). */
constexpr float minimumTextContrast = 4.5f;

float luminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 component)
    {
        const auto c = (float) component / 255.0f;
        return c <= 0.03928f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    };

    return 0.2126f * linear (colour.getRed()) + 0.7152f * linear (colour.getGreen())
        + 0.0722f * linear (colour.getBlue());
}

float contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
}

/** In the window's picture of that area (window coordinates): the contrast between the most common colour (what
    is behind the text) and the colour that differs most from it (the text). */
float textContrast (juce::Component& window, juce::Rectangle<int> area)
{
    const auto picture = window.createComponentSnapshot (area, true, 1.0f);
    std::map<juce::uint32, int> counts;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ++counts[picture.getPixelAt (x, y).getARGB()];

    if (counts.empty())
        return 0.0f;

    const auto background = juce::Colour (
        std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    auto best = 1.0f;

    for (const auto& entry : counts)
        best = std::max (best, contrast (background, juce::Colour (entry.first)));

    return best;
}

/** Checks every visible label and text button in the component and below it; returns the labels' texts. */
juce::StringArray expectTextsFitAndStandOut (juce::Component& window, juce::Component& component)
{
    juce::StringArray texts;

    if (! component.isVisible())
        return texts;

    if (auto* label = dynamic_cast<juce::Label*> (&component); label != nullptr && label->getText().isNotEmpty())
    {
        const auto text = label->getText();
        texts.add (text);
        auto* lookAndFeel = dynamic_cast<MonitorLookAndFeel*> (&label->getLookAndFeel());
        EXPECT_NE (lookAndFeel, nullptr) << "\"" << text << "\" is drawn by another look and feel";

        if (lookAndFeel != nullptr)
        {
            const auto font = lookAndFeel->getLabelFont (*label);
            const auto area = lookAndFeel->getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
            EXPECT_LE (font.getStringWidthFloat (text), (float) area.getWidth())
                << "\"" << text << "\" is cut: " << area.getWidth() << " pixels wide, font " << font.getHeight();
            EXPECT_LE (font.getHeight(), (float) area.getHeight()) << "\"" << text << "\" is too tall";
            EXPECT_GE (textContrast (window, window.getLocalArea (label, area)), minimumTextContrast)
                << "\"" << text << "\" does not stand out";
        }
    }

    if (auto* button = dynamic_cast<juce::TextButton*> (&component))
    {
        const auto text = button->getButtonText();
        texts.add (text);
        auto* lookAndFeel = dynamic_cast<MonitorLookAndFeel*> (&button->getLookAndFeel());
        EXPECT_NE (lookAndFeel, nullptr) << "\"" << text << "\" is drawn by another look and feel";

        if (lookAndFeel != nullptr)
        {
            const auto height = button->getHeight();
            const auto margin = MonitorLookAndFeel::getTextButtonMargin (height);
            const auto textArea = button->getLocalBounds().reduced (margin, height / 4);
            EXPECT_LE (lookAndFeel->getTextButtonFont (*button, height).getStringWidthFloat (text),
                       (float) textArea.getWidth())
                << "\"" << text << "\" is cut";
            EXPECT_GE (textContrast (window, window.getLocalArea (button, textArea)), minimumTextContrast)
                << "\"" << text << "\" does not stand out";
        }
    }

    for (auto* child : component.getChildren())
        texts.addArray (expectTextsFitAndStandOut (window, *child));

    return texts;
}

struct Look
{
    bool isDark;
    int editorWidth;
};

class MonitorWindowLook : public JackFixture
{
protected:
    std::shared_ptr<SharedApplicationState> sharedState = AudioPluginAudioProcessorEditor::acquireSharedState();
    juce::PropertySet settings;
};
} // namespace

TEST_F (MonitorWindowLook, EveryTextFitsAndStandsOutInBothSkinsAtBothSizes)
{
    ASSERT_TRUE (XErrorTolerance::install());
    auto jack = startJackServer (2);
    ASSERT_NE (connectToServer(), nullptr) << "jackd did not start: " << jack->getErrors();

    auto owned =
        std::make_unique<AudioPluginAudioProcessor> (Edition::full(), juce::AudioChannelSet::discreteChannels (24));
    auto& processor = *owned;
    MonitorAudioHost host (std::move (owned), settings, "Tarn Processor");
    host.start();
    host.preferJackWhenRunning();
    ASSERT_EQ (host.getDeviceManager().getCurrentAudioDeviceType(), "JACK");

    MonitorWindow window ("Tarn Processor",
                          host,
                          processor.getConfigState(),
                          sharedState->getLookAndFeel(),
                          settings,
                          {});
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    window.showAudioSettings();

    // The editor keeps its own look.
    ASSERT_NE (window.getEditor(), nullptr);
    EXPECT_EQ (&window.getEditor()->getLookAndFeel(), &sharedState->getLookAndFeel());

    const auto minimumWidth = window.getEditor()->getConstrainer()->getMinimumWidth();
    const auto minimumHeight = window.getEditor()->getConstrainer()->getMinimumHeight();
    const Look looks[] = { { true, minimumWidth },
                           { false, minimumWidth },
                           { true, 2 * minimumWidth },
                           { false, 2 * minimumWidth } };

    for (const auto& look : looks)
    {
        SCOPED_TRACE ((look.isDark ? "dark skin, editor " : "light skin, editor ") + juce::String (look.editorWidth)
                      + " wide");
        processor.getConfigState().setProperty (SkinSettings::isDarkProperty, look.isDark, nullptr);
        window.getEditor()->setSize (look.editorWidth, minimumHeight * look.editorWidth / minimumWidth);
        MessageLoop::runFor (50);
        EXPECT_FLOAT_EQ (window.getMonitorLookAndFeel().getScale(), (float) look.editorWidth / (float) minimumWidth);

        // The title bar: the title and the Options button.
        const auto titleTexts = expectTextsFitAndStandOut (window, window.getOptionsButton());
        EXPECT_EQ (titleTexts, juce::StringArray (MonitorWindow::optionsButtonText));
        EXPECT_EQ (expectTextsFitAndStandOut (window, window.getTitleLabel()), juce::StringArray ("Tarn Processor"));

        // The settings: a window of its own beside the main window, every text whole.
        auto* settingsWindow = window.getAudioSettingsWindow();
        ASSERT_NE (settingsWindow, nullptr);
        EXPECT_TRUE (settingsWindow->isOnDesktop());
        EXPECT_EQ (settingsWindow->getParentComponent(), nullptr);
        EXPECT_FALSE (settingsWindow->getScreenBounds().intersects (window.getScreenBounds()));

        const auto texts = expectTextsFitAndStandOut (*settingsWindow, *settingsWindow);
        for (const auto* expected : { "Audio Settings",
                                      "Audio device type:",
                                      "Output:",
                                      "Input:",
                                      "Active output channels:",
                                      "Active input channels:",
                                      "Sample rate:",
                                      "Audio buffer size:",
                                      "JACK",
                                      "system",
                                      "Patchbay (free inputs)" })
            EXPECT_TRUE (texts.contains (expected)) << expected << " is not shown: " << texts.joinIntoString (", ");
    }

    // Escape closes the settings window.
    window.getAudioSettingsWindow()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (window.getAudioSettingsWindow(), nullptr);
}
} // namespace korvane::test
