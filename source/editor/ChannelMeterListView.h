#pragma once

#include "MeterBallistics.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <memory>

namespace korvane
{

class IOLevelProviderInterface;
class IProcessorStateProvider;
class MessageThreadNotifier;

/** The input meters of the full edition: one row per loudspeaker of the layout that "Channel Config" selects, in
    the layout's channel order, each with the speaker's label and a horizontal bar on a decibel scale from -72 dB
    (left) to 0 dB (right), and an over lamp right of the bar that lights when the channel reaches 0 dBFS and
    stays lit until the view is clicked. A scale along the top marks -72, -48, -24 and 0 dB, with faint lines
    down through the rows. 30 times a second it reads the provider's input levels (entry i is loudspeaker i) and
    moves the bars by MeterBallistics, as the level meters do. It draws no background: the skin's meter well lies
    behind it.

    Laid out in design units, pixels of the skin picture at full size: the view is designWidth wide and scaled to
    its width. The rows share the height below the scale, at most maxRowPitch apart (24 rows: 24 units apart);
    labels, bars and lamps shrink with the row pitch, and the label column is as wide as the layout's longest
    label.

    Threading: everything runs on the message thread except parameterChanged, which arrives on whichever thread
    changed "Channel Config" and only asks for the rows to be rebuilt there (see MessageThreadNotifier). The
    provider and the parameter interface must outlive the view.
*/
class ChannelMeterListView final :
    public juce::Component,
    public juce::Timer,
    public juce::AudioProcessorValueTreeState::Listener
{
public:
    ChannelMeterListView (IOLevelProviderInterface& provider, IProcessorStateProvider& parameters);
    ~ChannelMeterListView() override;

    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** One label per row: the loudspeakers of the selected layout. */
    const juce::StringArray& getRowLabels() const noexcept { return labels; }

    /** The shown levels in dB and the over flags, one per channel the provider reports. */
    const juce::Array<float>& getLevelsDb() const noexcept { return ballistics.getLevelsDb(); }
    const juce::Array<bool>& getOverFlags() const noexcept { return ballistics.getOverFlags(); }

    /** Where a row draws, in the view's pixels. */
    struct Row
    {
        juce::Rectangle<float> label, bar, lamp;
        float fontHeight = 0.0f;
    };

    Row getRow (int index) const;

    /** The x of a level on the bars' scale, in the view's pixels. */
    float getLevelX (float db) const;

    static constexpr float designWidth = 240.0f;
    static constexpr float scaleHeight = 30.0f;
    static constexpr float scaleFontHeight = 17.0f;
    static constexpr float maxRowPitch = 60.0f;
    static constexpr float maxLabelFontHeight = 22.0f;
    static constexpr float maxBarHeight = 18.0f;
    static constexpr float lampWidth = 8.0f;
    static constexpr float lampGap = 4.0f;
    static constexpr float labelGap = 10.0f;
    static constexpr int timerRateHz = 30;

    static const juce::Colour labelColour;
    static const juce::Colour scaleColour;
    static const juce::Colour gridColour;

private:
    void rebuildRows();

    /** The scale of design units to pixels, and the design metrics of the rows. */
    float getScale() const noexcept;
    float getRowPitch() const noexcept;
    float getLabelColumnWidth() const noexcept;

    IOLevelProviderInterface* provider;
    IProcessorStateProvider* parameters;
    juce::StringArray labels;
    float widestLabelPerUnitFont = 0.0f; // width of the longest label at a font 1 unit high
    MeterBallistics ballistics;
    juce::Array<float> peaks;
    std::chrono::steady_clock::time_point lastUpdate;

    // Brings "Channel Config" changes from any thread to the message thread.
    std::unique_ptr<MessageThreadNotifier> rebuildRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMeterListView)
};

} // namespace korvane
