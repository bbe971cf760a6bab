/*
 * Dims its whole area and presents one borrowed content component, centred on a rounded, shadowed
 * panel, hiding itself on Escape or a press on the dim area when dismissible. It listens to the
 * content, so a content that hides itself hides the overlay and a deleted one is dropped;
 * setContent moves that listener registration along with the child.
 */
#include "ModalView.h"

#include "TarnColours.h"

#include <cmath>

namespace korvane
{
namespace
{
// Corner size and shadow radius of the panel, relative to the overlay's width.
constexpr double cornerSizePerWidth = 0.01038961038961039;
constexpr double shadowRadiusPerWidth = 0.025974025974025976;
} // namespace

const juce::Colour ModalView::scrimColour = juce::Colours::black.withAlpha (0.4f);

ModalView::ModalView()
{
    setWantsKeyboardFocus (true);
}

ModalView::~ModalView()
{
    // The owner normally detaches the content first; never leave this view registered with it.
    if (content != nullptr)
        content->removeComponentListener (this);
}

void ModalView::setContent (juce::Component* newContent)
{
    // The old content is unregistered and removed before the new one is attached, so the overlay
    // never listens to two components or keeps a stale pointer.
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        removeChildComponent (content);
        content = nullptr;
    }

    if (newContent == nullptr)
        return;

    content = newContent;
    addAndMakeVisible (content);
    content->addComponentListener (this);
    content->toFront (true);
    // Called directly to centre the new content, since the overlay's own size has not changed and
    // JUCE would not call it.
    resized();
}

void ModalView::show()
{
    jassert (content != nullptr);

    if (content != nullptr)
    {
        content->setVisible (true);
        content->toFront (true);
    }

    setVisible (true);
    toFront (true);
    repaint();
}

void ModalView::resized()
{
    if (content == nullptr)
        return;

    // Centres by integer halves: a 1000-wide overlay and 301-wide content give x = 500 - 150 =
    // 350.
    const auto x = getWidth() / 2 - content->getWidth() / 2;
    const auto y = getHeight() / 2 - content->getHeight() / 2;
    content->setTopLeftPosition (x, y);
}

void ModalView::paint (juce::Graphics& g)
{
    g.fillAll (scrimColour);

    if (content == nullptr)
        return;

    const auto w = (double) getWidth();

    juce::Path panel;
    panel.addRoundedRectangle (content->getBounds().toFloat(), (float) (w * cornerSizePerWidth));

    const auto shadowRadius = (int) std::round (w * shadowRadiusPerWidth);
    juce::DropShadow (scrimColour, shadowRadius, {}).drawForPath (g, panel);

    g.setColour (TarnColours::panelColour);
    g.fillPath (panel);
}

void ModalView::mouseDown (const juce::MouseEvent&)
{
    if (dismissible)
        setVisible (false);
}

bool ModalView::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && dismissible)
    {
        setVisible (false);
        return true;
    }

    return false;
}

void ModalView::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content)
        setVisible (false);
}

void ModalView::componentBeingDeleted (juce::Component& component)
{
    if (&component == content)
    {
        content->removeComponentListener (this);
        content = nullptr;
    }
}

} // namespace korvane
