#include "LayoutList.h"

#include "MessageThreadNotifier.h"
#include "TarnColours.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IAudioStateProvider.h"
#include "services/IProcessorStateController.h"
#include "services/ParameterIds.h"

namespace korvane
{

const juce::Colour LayoutList::boxColour{ 0xEE222230 };
const juce::Colour LayoutList::highlightedTextColour{ 0xFF232323 };

LayoutList::LayoutList (IProcessorStateController& parametersIn, IAudioStateProvider& audioStateIn)
    : comboBox (juce::String())
    , parameters (&parametersIn)
    , audioState (&audioStateIn)
{
    addAndMakeVisible (comboBox);
    comboBox.setLookAndFeel (&comboLookAndFeel);

    comboLookAndFeel.setColour (juce::ComboBox::outlineColourId, boxColour);
    comboLookAndFeel.setColour (juce::ComboBox::focusedOutlineColourId, boxColour);
    comboLookAndFeel.setColour (juce::ComboBox::backgroundColourId, boxColour);
    comboLookAndFeel.setColour (juce::ComboBox::textColourId, TarnColours::indicatorColour);
    comboLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, TarnColours::indicatorColour);
    comboLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, highlightedTextColour);
    comboLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, boxColour);

    comboBox.setTextWhenNothingSelected (juce::String());
    comboBox.onChange = [this] { onComboBoxChanged(); };

    selectionRequests = std::make_unique<MessageThreadNotifier> (*this, [this] { selectCurrentLayout(); });

    parameters->addParameterListener (ParameterIds::channelConfig, this);
    audioState->addChangeListener (this);

    rebuildItems();
    selectCurrentLayout();
}

LayoutList::~LayoutList()
{
    // An open pop-up menu refers to comboLookAndFeel; close it before the look and feel goes.
    comboBox.hidePopup();
    comboBox.setLookAndFeel (nullptr);
    audioState->removeChangeListener (this);
    parameters->removeParameterListener (ParameterIds::channelConfig, this);
    selectionRequests.reset();
}

void LayoutList::resized()
{
    comboBox.setBounds (getLocalBounds());
}

void LayoutList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == audioState)
        rebuildItems();
}

void LayoutList::parameterChanged (const juce::String&, float)
{
    selectionRequests->notify();
}

void LayoutList::rebuildItems()
{
    const auto previousId = comboBox.getSelectedId();
    comboBox.clear (juce::dontSendNotification);

    const auto buses = audioState->getBusesLayout();
    const auto channels = buses.inputBuses.isEmpty() ? 0 : buses.inputBuses.getReference (0).size();

    auto previousIsOffered = false;

    for (const auto& layout : getSpeakerLayoutsUpTo (channels))
    {
        if ((int) layout.speakers.size() > channels)
            continue;

        const auto itemId = layout.id + 1;
        comboBox.addItem (layout.name, itemId);
        previousIsOffered = previousIsOffered || itemId == previousId;
    }

    if (previousIsOffered)
        comboBox.setSelectedId (previousId, juce::dontSendNotification);
    else
        comboBox.setSelectedItemIndex (0, juce::dontSendNotification);
}

void LayoutList::selectCurrentLayout()
{
    const auto itemId = parameters->getSelectedLayoutId() + 1;

    if (comboBox.indexOfItemId (itemId) >= 0)
        comboBox.setSelectedId (itemId, juce::dontSendNotification);
    else
        comboBox.setSelectedItemIndex (-1, juce::sendNotificationAsync);
}

void LayoutList::onComboBoxChanged()
{
    if (comboBox.getSelectedId() == 0)
        return;

    parameters->selectLayout (comboBox.getSelectedId() - 1);
}

} // namespace korvane
