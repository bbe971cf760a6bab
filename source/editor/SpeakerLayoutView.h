#pragma once

#include "rendering/HeadOrientation.h"
#include "rendering/SpeakerLayout.h"
#include "services/ISpeakerActivityProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace korvane
{

class IProcessorStateProvider;
class ISpeakerActivityController;

/** The speaker diagram: one SpeakerUI per loudspeaker of the layout that "Channel Config" selects, placed
    around the listener at the speaker's catalogue position. The grid, rings and headphone symbol under the
    icons belong to the background picture; this view draws its icons and, in the full edition (given a head
    orientation source), where the listener faces: a pointer from the headphones, seen from above, that turns
    with the head (yaw) and shortens as the nose goes up or down (pitch).

    The view is 480 design units high at any size (399 x 480 in the editor); the listener sits on its vertical
    centre line, 38 units above its horizontal centre line, and an icon is 71 x 50 units, its badge 49 x 30. Each
    icon is centred on its speaker's catalogue position. A layout whose badges would touch each other, the view's
    edges or the skin's ring legend at that size (the inner rings of "22.2ch" carry eight speakers and one on the
    listener) has all its icons drawn smaller, by the largest factor that keeps them apart (getIconScale).

    Threading: everything runs on the message thread except parameterChanged, which arrives on whichever thread
    changed "Channel Config" and only asks for a rebuild on the message thread (see MessageThreadNotifier).
    The parameter interface and the activity state must outlive the view.
*/
class SpeakerLayoutView final :
    public juce::Component,
    public juce::AudioProcessorValueTreeState::Listener,
    public ISpeakerActivityProvider::Listener
{
public:
    SpeakerLayoutView (IProcessorStateProvider& parameters, ISpeakerActivityController& activity);
    ~SpeakerLayoutView() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    using HeadOrientationSource = std::function<HeadOrientation()>;

    /** Shows where the listener faces, read from the source headPollHz times a second (none: nothing shown). */
    void setHeadOrientationSource (HeadOrientationSource source);

    static constexpr int headPollHz = 30;

    /** The pointer, from the listener, in design units: from its start (outside the headphone symbol) to its tip
        with the head level. */
    static constexpr float headPointerStart = 24.0f;
    static constexpr float headPointerLength = 26.0f;

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void speakerActivityChanged (SpeakerLayoutID layoutId) override;

    /** Height and width of the view in design units. */
    static constexpr float designHeight = 480.0f;
    static constexpr float designWidth = 399.0f;

    /** The size of the layout's icons relative to 71 x 50 units: 1, or less where the badges at full size would
        come closer than badgeGap to each other or to the edges of a view of the design size, or closer than
        legendGap to the ring legend. Speakers that share one position do not count against each other.
    */
    static float getIconScale (const SpeakerLayout& layout);

    /** The smallest space between two badges, and between a badge and the legend, in design units. */
    static constexpr float badgeGap = 3.0f;
    static constexpr float legendGap = 1.0f;

    /** The ring legend of the skin picture, relative to the listener, in design units. */
    static const juce::Rectangle<float> legendArea;

private:
    void rebuildSpeakerIcons();

    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutView)
};

} // namespace korvane
