#include "PluginStateCodec.h"

#include <cstring>

namespace korvane
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

/** The deepest element nesting in the text, read the way an XML parser reads tags: quoted attribute values,
    comments, CDATA sections and processing instructions open nothing.
*/
int getNestingDepth (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    int depth = 0, deepest = 0;

    const auto skipPast = [&p] (const char* terminator)
    {
        const auto* found = std::strstr (p, terminator);
        p = found != nullptr ? found + std::strlen (terminator) : p + std::strlen (p);
    };

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;

        if (std::strncmp (p, "!--", 3) == 0)
            skipPast ("-->");
        else if (std::strncmp (p, "![CDATA[", 8) == 0)
            skipPast ("]]>");
        else if (*p == '?' || *p == '!')
            skipPast (">");
        else if (*p == '/')
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (">");
        }
        else
        {
            deepest = juce::jmax (deepest, ++depth);
            char quote = 0;

            for (; *p != 0; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                {
                    quote = *p;
                }
                else if (*p == '>')
                {
                    if (p[-1] == '/')
                        depth = juce::jmax (0, depth - 1);

                    ++p;
                    break;
                }
            }
        }
    }

    return deepest;
}
} // namespace

juce::String PluginStateCodec::writeDocument (const juce::XmlElement& element)
{
    juce::MemoryOutputStream stream;
    element.writeTo (stream, juce::XmlElement::TextFormat());
    return stream.toString();
}

bool PluginStateCodec::isSafeToParse (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxTextBytes)
        return false;

    // A stored document is the XML declaration and elements, nothing else. JUCE's parser reads a DOCTYPE
    // and expands the entities it defines, recursively; and it finds the end of every comment, CDATA section
    // and processing instruction by searching the rest of the text, which makes many of them quadratic.
    if (text.contains ("<!"))
        return false;

    const auto firstInstruction = text.indexOf ("<?");

    if (firstInstruction >= 0
        && (! text.substring (0, firstInstruction).trim().isEmpty() || text.indexOf (firstInstruction + 2, "<?") >= 0))
        return false;

    return getNestingDepth (text) <= maxNestingDepth;
}

std::unique_ptr<juce::XmlElement> PluginStateCodec::parseDocument (const juce::String& text)
{
    if (text.isEmpty() || ! isSafeToParse (text))
        return {};

    // JUCE's parser returns what it could read of a truncated text, and a start tag cut off before its '>'
    // raises no error at all: only a whole document counts.
    if (! text.trimEnd().endsWithChar ('>'))
        return {};

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (document.getLastParseError().isNotEmpty())
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> PluginStateCodec::decodeBlob (const void* data, int sizeInBytes)
{
    // The container: magic number, text length (both 32-bit little-endian), UTF-8 text, zero byte.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // The text ends at its length or at a zero byte. JUCE's strings and parser step through UTF-8 by the lead
    // bytes' counts, so bytes that are not valid UTF-8 would make them read past the text: refuse them.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto textLength = (int) strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, length, maxTextBytes + 1));

    if (textLength > maxTextBytes)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return {};

    return parseDocument (juce::String::fromUTF8 (text, textLength));
}

} // namespace korvane
