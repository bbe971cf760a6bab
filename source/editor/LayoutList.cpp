#include "LayoutList.h"

#include "MessageThreadNotifier.h"
#include "TarnColours.h"
#include "rendering/SpeakerLayoutCatalogue.h"
#include "services/IAudioStateProvider.h"
#include "services/IProcessorStateController.h"
#include "services/ParameterIds.h"

#include <algorithm>
#include <vector>

namespace korvane
{
namespace
{
constexpr const char* surroundGroup = "Stereo & surround";
constexpr const char* heightGroup = "With height";
constexpr const char* immersiveGroup = "Immersive / 22.2";
constexpr const char* cubeGroup = "Cube";
constexpr const char* lfeGroup = "LFE";
} // namespace

const juce::Colour LayoutList::boxColour{ 0xEE222230 };
const juce::Colour LayoutList::highlightedTextColour{ 0xFF232323 };

LayoutList::LayoutList (IProcessorStateController& parametersIn,
                        IAudioStateProvider& audioStateIn,
                        const Edition& editionIn)
    : comboBox (juce::String())
    , parameters (&parametersIn)
    , audioState (&audioStateIn)
    , edition (editionIn)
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
    comboLookAndFeel.setColour (juce::PopupMenu::headerTextColourId, TarnColours::controlColour);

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

void LayoutList::setScale (float scale)
{
    if (scale == comboLookAndFeel.getScale())
        return;

    comboLookAndFeel.setScale (scale);
    comboBox.resized(); // the look and feel sizes the box's text there
    comboBox.repaint();
}

const juce::StringArray& LayoutList::getGroups()
{
    static const juce::StringArray groups{ surroundGroup, heightGroup, immersiveGroup, cubeGroup, lfeGroup };
    return groups;
}

juce::String LayoutList::getGroup (const SpeakerLayout& layout)
{
    const auto onlyLfe = ! layout.speakers.empty()
        && std::all_of (layout.speakers.begin(), layout.speakers.end(), [] (const auto& s) { return s.isLFE; });

    if (onlyLfe)
        return lfeGroup;

    if (layout.name.startsWith ("Cube"))
        return cubeGroup;

    if (layout.speakers.size() > 16)
        return immersiveGroup;

    // "7.1.4ch", "5.0.4.1ch (...)": a third figure counts the height speakers.
    const auto figures =
        juce::StringArray::fromTokens (layout.name.upToFirstOccurrenceOf ("ch", false, false), ".", "");

    return figures.size() >= 3 ? heightGroup : surroundGroup;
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

    std::vector<SpeakerLayout> offered;

    for (const auto id : edition.getLayoutIds())
        if (const auto& layout = getSpeakerLayout (id); (int) layout.speakers.size() <= channels)
            offered.push_back (layout);

    const auto grouped = (int) offered.size() > groupingThreshold;
    auto previousIsOffered = false;

    for (const auto& group : grouped ? getGroups() : juce::StringArray (juce::String()))
    {
        auto headingAdded = false;

        for (const auto& layout : offered)
        {
            if (grouped && getGroup (layout) != group)
                continue;

            if (grouped && ! headingAdded)
            {
                comboBox.addSectionHeading (group);
                headingAdded = true;
            }

            const auto itemId = layout.id + 1;
            comboBox.addItem (layout.name, itemId);
            previousIsOffered = previousIsOffered || itemId == previousId;
        }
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
