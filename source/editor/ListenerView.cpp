#include "ListenerView.h"

#include "LayoutList.h"
#include "TarnColours.h"
#include "services/ListenerResponseService.h"

#include <tuple>

namespace korvane
{
namespace
{
constexpr float boxCornerSize = 8.0f;
constexpr float textInset = 10.0f;

/** The chevron at a box's right end that says it opens a menu, as the layout list's does. */
constexpr float chevronWidth = 14.0f;
constexpr float chevronHeight = 7.0f;
constexpr float chevronStroke = 2.0f;

/** The two boxes side by side in the upper part of the view, the message line under them (fractions of the
    view's height). */
constexpr float boxesHeightFraction = 0.55f;
constexpr float boxGap = 16.0f;
constexpr float messageGap = 4.0f;

enum MenuItem
{
    referenceItem = 1,
    loadSofaItem,
    loadEqItem,
    bypassEqItem,
    clearEqItem
};

juce::String fileName (const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
}
} // namespace

ListenerView::ListenerView (ListenerResponseService& serviceIn)
    : service (serviceIn)
{
    service.addChangeListener (this);
    setInterceptsMouseClicks (true, false);
}

ListenerView::~ListenerView()
{
    service.removeChangeListener (this);
}

void ListenerView::setScale (float newScale)
{
    scale = newScale;
    repaint();
}

juce::Font ListenerView::getFont() const
{
    return juce::Font (fontHeight * scale);
}

void ListenerView::resized()
{
    const auto bounds = getLocalBounds().toFloat();
    auto boxes = bounds.withHeight (bounds.getHeight() * boxesHeightFraction);
    const auto gap = boxGap * scale;
    hrtfBox = boxes.removeFromLeft ((boxes.getWidth() - gap) / 2.0f);
    eqBox = boxes.withTrimmedLeft (gap);
}

juce::Rectangle<float> ListenerView::getHrtfTextArea() const
{
    return hrtfBox.reduced (textInset * scale, 0.0f).withTrimmedRight ((chevronWidth + textInset) * scale);
}

juce::Rectangle<float> ListenerView::getEqTextArea() const
{
    return eqBox.reduced (textInset * scale, 0.0f).withTrimmedRight ((chevronWidth + textInset) * scale);
}

juce::Rectangle<float> ListenerView::getMessageArea() const
{
    return getLocalBounds()
        .toFloat()
        .withTrimmedTop (hrtfBox.getBottom() + messageGap * scale)
        .reduced (textInset * scale, 0.0f);
}

juce::String ListenerView::getHrtfText() const
{
    const auto selection = service.getStatus().selection;
    return "HRTF: " + (selection.sofa.isEmpty() ? juce::String ("Reference") : fileName (selection.sofa.path));
}

juce::String ListenerView::getEqText() const
{
    const auto selection = service.getStatus().selection;

    if (selection.eq.isEmpty())
        return "Headphone EQ: none";

    return "EQ: " + fileName (selection.eq.path) + (selection.eqBypassed ? " (bypassed)" : "");
}

juce::String ListenerView::getMessageText() const
{
    const auto status = service.getStatus();

    if (status.isWorking)
        return "Making the responses... " + juce::String (juce::roundToInt (status.progress * 100.0)) + "%";

    return status.message;
}

void ListenerView::paint (juce::Graphics& g)
{
    const auto status = service.getStatus();
    const auto font = getFont();
    g.setFont (font);

    for (const auto& [box, area, text] : { std::make_tuple (hrtfBox, getHrtfTextArea(), getHrtfText()),
                                           std::make_tuple (eqBox, getEqTextArea(), getEqText()) })
    {
        g.setColour (LayoutList::boxColour);
        g.fillRoundedRectangle (box, boxCornerSize * scale);
        g.setColour (TarnColours::indicatorColour);
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredLeft, 1, minimumHorizontalScale);

        const auto chevron =
            juce::Rectangle<float> (chevronWidth * scale, chevronHeight * scale)
                .withCentre ({ box.getRight() - (textInset + chevronWidth / 2.0f) * scale, box.getCentreY() });
        juce::Path arrow;
        arrow.startNewSubPath (chevron.getTopLeft());
        arrow.lineTo (chevron.getCentreX(), chevron.getBottom());
        arrow.lineTo (chevron.getTopRight());
        g.strokePath (arrow, juce::PathStrokeType (chevronStroke * scale));
    }

    const auto message = getMessageText();

    if (message.isEmpty())
        return;

    // On a box of its own, so that it reads the same on either skin's title bar.
    g.setColour (LayoutList::boxColour);
    g.fillRoundedRectangle (getMessageArea().expanded (textInset * scale, 0.0f), boxCornerSize * scale);

    if (status.isWorking)
    {
        // A thin bar under the text shows the progress too.
        const auto area = getMessageArea();
        const auto bar = area.withTop (area.getBottom() - 2.0f * scale);
        g.setColour (TarnColours::controlColour.withAlpha (0.3f));
        g.fillRect (bar);
        g.setColour (TarnColours::controlColour);
        g.fillRect (bar.withWidth (bar.getWidth() * (float) status.progress));
    }

    g.setColour (status.messageKind == ListenerResponseService::MessageKind::error && ! status.isWorking
                     ? TarnColours::indicatorColour
                     : TarnColours::controlColour);
    g.drawFittedText (message,
                      getMessageArea().toNearestInt(),
                      juce::Justification::centredLeft,
                      1,
                      minimumHorizontalScale);
}

void ListenerView::mouseUp (const juce::MouseEvent& event)
{
    if (hrtfBox.contains (event.position))
        showHrtfMenu();
    else if (eqBox.contains (event.position))
        showEqMenu();
}

void ListenerView::showHrtfMenu()
{
    const auto selection = service.getStatus().selection;
    juce::PopupMenu menu;
    menu.addItem (referenceItem, "Reference", true, selection.sofa.isEmpty());

    if (! selection.sofa.isEmpty())
        menu.addItem (-1, fileName (selection.sofa.path), false, true);

    menu.addItem (loadSofaItem, "Load SOFA file...");

    juce::Component::SafePointer<ListenerView> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            localAreaToGlobal (hrtfBox.toNearestInt())),
                        [self] (int item)
                        {
                            if (self == nullptr)
                                return;

                            if (item == referenceItem)
                                self->service.useReference();
                            else if (item == loadSofaItem)
                                self->chooseFile ("Load a SOFA file", "*.sofa", true);
                        });
}

void ListenerView::showEqMenu()
{
    const auto selection = service.getStatus().selection;
    juce::PopupMenu menu;
    menu.addItem (loadEqItem, "Load EQ file...");
    menu.addItem (bypassEqItem, "Bypass", ! selection.eq.isEmpty(), selection.eqBypassed);
    menu.addItem (clearEqItem, "Clear", ! selection.eq.isEmpty());

    juce::Component::SafePointer<ListenerView> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            localAreaToGlobal (eqBox.toNearestInt())),
                        [self, bypassed = selection.eqBypassed] (int item)
                        {
                            if (self == nullptr)
                                return;

                            if (item == loadEqItem)
                                self->chooseFile ("Load a headphone EQ file", "*.txt;*.wav", false);
                            else if (item == bypassEqItem)
                                self->service.setEqBypassed (! bypassed);
                            else if (item == clearEqItem)
                                self->service.clearEq();
                        });
}

void ListenerView::chooseFile (const juce::String& title, const juce::String& patterns, bool forSofa)
{
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns);
    juce::Component::SafePointer<ListenerView> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self, forSofa] (const juce::FileChooser& result)
                          {
                              const auto file = result.getResult();

                              if (self == nullptr || file == juce::File())
                                  return;

                              if (forSofa)
                                  self->service.loadSofaFile (file);
                              else
                                  self->service.loadEqFile (file);
                          });
}

void ListenerView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

} // namespace korvane
