#pragma once

#include "rendering/SpeakerLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane
{

class ISpeakerActivityController;

/** One loudspeaker icon of the speaker diagram: the speaker's badge, lit while the speaker is active and grey
    while it is switched off, brightened while the mouse is over it. A press solos the speaker, or switches
    every speaker on again when it was the only active one; a press with shift held switches it on as well.
    Only the badge's opaque pixels take the mouse, not its shadow.

    Threading: message thread only.
*/
class SpeakerUI final : public juce::Component
{
public:
    SpeakerUI (SpeakerLayoutID layoutId, const Speaker& speaker, ISpeakerActivityController& activity);
    ~SpeakerUI() override;

    const Speaker& getSpeaker() const noexcept { return speaker; }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The picture brightened as the icon shows it under the mouse. */
    static juce::Image createHoverImage (const juce::Image& image);

    /** Where the badge (the opaque rounded rectangle with the speaker's label) is drawn, in the icon's own
        coordinates: the icon draws its picture centred, never enlarged, and the badge is badgeInPicture of it.
    */
    juce::Rectangle<float> getBadgeArea() const;

    /** Pixels whose alpha is above this take the mouse. */
    static constexpr int hitAlphaThreshold = 128;

    /** The badge within the 142 x 100 picture. */
    static const juce::Rectangle<float> badgeInPicture;
    static constexpr float pictureWidth = 142.0f;
    static constexpr float pictureHeight = 100.0f;

private:
    SpeakerLayoutID layoutId;
    Speaker speaker;
    juce::Image activeImage;
    juce::Image activeHoverImage;
    juce::Image inactiveImage;
    juce::Image inactiveHoverImage;
    ISpeakerActivityController* activity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerUI)
};

} // namespace korvane
