#pragma once

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace korvane::test
{

/** A plug-in processor of an edition with its editor open, created and destroyed as a host does it. */
class OpenEditor
{
public:
    explicit OpenEditor (const Edition& edition = Edition::lite())
        : processor (std::make_unique<AudioPluginAudioProcessor> (edition))
    {
        open();
    }

    /** Gives the processor that input bus (stereo output), released and prepared again around the change as a
        host does it, and lets the change messages arrive.
    */
    void setInputBus (const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());

        processor->releaseResources();
        ASSERT_TRUE (processor->setBusesLayout (layout)) << input.getDescription();
        processor->prepareToPlay (48000.0, 512);
        test::MessageLoop::runFor (20);
    }

    ~OpenEditor()
    {
        close();
        processor.reset();
    }

    void open()
    {
        editor = dynamic_cast<AudioPluginAudioProcessorEditor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true); // as a host's window shows it (not on the desktop here)
    }

    void close()
    {
        if (editor == nullptr)
            return;

        processor->editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    AudioPluginAudioProcessorEditor* editor = nullptr;
};

/** The first direct child of that type, or null. */
template <typename ChildType>
ChildType* findChild (juce::Component& parent, int skip = 0)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ChildType*> (child))
            if (skip-- == 0)
                return typed;

    return nullptr;
}

/** A mouse event at a position of that component, as JUCE's dispatch builds it. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component,
                                        juce::Point<float> position,
                                        juce::ModifierKeys modifiers = {},
                                        std::optional<juce::Point<float>> mouseDownPosition = std::nullopt,
                                        int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto downPosition = mouseDownPosition.value_or (position);

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition,
                             now,
                             numberOfClicks,
                             downPosition != position);
}

inline juce::MouseWheelDetails makeWheel (float deltaY, bool isReversed = false)
{
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = isReversed;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

inline const juce::ModifierKeys shift{ juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys ctrl{ juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys leftButton{ juce::ModifierKeys::leftButtonModifier };

/** What the component and its children draw, at its own size. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** True when two colours differ by at most tolerance in every channel. */
inline bool isNear (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}

} // namespace korvane::test

// Readable failure messages for the JUCE values the editor tests compare.
namespace juce
{
inline void PrintTo (const Rectangle<int>& area, std::ostream* stream)
{
    *stream << "(" << area.toString() << ")";
}

inline void PrintTo (const Colour& colour, std::ostream* stream)
{
    *stream << colour.toDisplayString (true);
}
} // namespace juce
