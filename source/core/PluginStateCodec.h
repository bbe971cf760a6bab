#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace korvane
{

/** Reading and writing the XML of the plug-in state: the nested documents are written as JUCE's default
    text format, and every XML text that comes from a host (the outer element and the nested documents) is
    parsed only after checks that keep a hostile blob from costing unbounded time, memory or stack.

    A stored document is an XML declaration and elements, so a text with anything else is refused: document
    type declarations with their entities, comments, CDATA sections and further processing instructions.
    Elements nested deeper than maxNestingDepth are refused too, since JUCE's parser and value trees recurse
    once per level, and texts longer than maxTextBytes, so that parsing stays cheap.
*/
class PluginStateCodec
{
public:
    /** The element as text in JUCE's default format (XML declaration, CR LF, attributes wrapped). */
    static juce::String writeDocument (const juce::XmlElement& element);

    /** The element of a nested document, or null when the text is empty, malformed or refused. */
    static std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);

    /** The outer element of a state blob in JUCE's binary XML container, or null. */
    static std::unique_ptr<juce::XmlElement> decodeBlob (const void* data, int sizeInBytes);

    /** True when the text may be handed to JUCE's XML parser. */
    static bool isSafeToParse (const juce::String& text);

    static constexpr int maxNestingDepth = 64;

    /** Far more than any state the plug-in writes (a few kilobytes). */
    static constexpr int maxTextBytes = 1 << 20;
};

} // namespace korvane
