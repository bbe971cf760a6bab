#include "PluginStateBlob.h"

namespace korvane
{
namespace
{
constexpr const char* componentElement = "IComponent";

/** The bytes of JUCE's binary XML at the start of a block: a 4-byte magic, a 4-byte length, the text, a zero. */
size_t binaryXmlSize (const juce::MemoryBlock& block)
{
    constexpr size_t headerBytes = 8;

    if (block.getSize() < headerBytes)
        return 0;

    const auto size =
        headerBytes + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4)) + 1;
    return size <= block.getSize() ? size : 0;
}

struct HostState
{
    std::unique_ptr<juce::XmlElement> host;
    juce::MemoryBlock component;
};

HostState readHostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    HostState result;
    result.host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (result.host == nullptr || result.host->getChildByName (componentElement) == nullptr)
        result.host = nullptr;
    else
        result.component.fromBase64Encoding (result.host->getChildByName (componentElement)->getAllSubText());

    return result;
}
} // namespace

std::unique_ptr<juce::XmlElement> PluginStateBlob::read (juce::AudioPluginInstance& plugin)
{
    const auto state = readHostState (plugin);

    if (state.host == nullptr || binaryXmlSize (state.component) == 0)
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (state.component.getData(), (int) state.component.getSize());
}

bool PluginStateBlob::write (juce::AudioPluginInstance& plugin, const juce::XmlElement& element)
{
    auto state = readHostState (plugin);
    const auto oldSize = binaryXmlSize (state.component);

    if (state.host == nullptr || oldSize == 0)
        return false;

    // The plug-in's blob comes first in the component state; JUCE's wrapper appends its own data.
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (element, component);
    component.append (juce::addBytesToPointer (state.component.getData(), oldSize),
                      state.component.getSize() - oldSize);

    auto* child = state.host->getChildByName (componentElement);
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock restored;
    juce::AudioProcessor::copyXmlToBinary (*state.host, restored);
    plugin.setStateInformation (restored.getData(), (int) restored.getSize());
    return true;
}

} // namespace korvane
