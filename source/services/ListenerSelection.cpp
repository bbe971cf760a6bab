/*
 * Writes a listener selection to one XML element and reads it back, and hashes file content for
 * the stored hashes. toXml and fromXml use the same attribute names, so a selection read back
 * equals the one written.
 */
#include "ListenerSelection.h"

#include "Sha256.h"

#include <filesystem>

namespace korvane
{

std::unique_ptr<juce::XmlElement> ListenerSelection::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> (elementName);
    element->setAttribute (sofaPathAttribute, sofa.path);
    element->setAttribute (sofaHashAttribute, sofa.hash);
    element->setAttribute (eqPathAttribute, eq.path);
    element->setAttribute (eqHashAttribute, eq.hash);
    element->setAttribute (eqBypassAttribute, eqBypassed ? 1 : 0);
    return element;
}

ListenerSelection ListenerSelection::fromXml (const juce::XmlElement& element)
{
    ListenerSelection selection;
    selection.sofa = { element.getStringAttribute (sofaPathAttribute), element.getStringAttribute (sofaHashAttribute) };
    selection.eq = { element.getStringAttribute (eqPathAttribute), element.getStringAttribute (eqHashAttribute) };
    // Anything but "1", a missing attribute included, reads as not bypassed.
    selection.eqBypassed = element.getStringAttribute (eqBypassAttribute).trim() == "1";
    return selection;
}

juce::String ListenerSelection::hashFile (const juce::File& file)
{
    // Only a regular file has an end: a device such as /dev/zero named by a state would be read for ever.
    std::error_code error;

    // The error_code overload does not throw; an error reports false and gives an empty hash.
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return {};

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    return Sha256::ofStream (stream);
}

} // namespace korvane
