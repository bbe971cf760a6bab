#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace korvane
{

/** SHA-256 (FIPS 180-4) of a byte stream, for recognising a file's content again: a project remembers the hash of
    the SOFA and headphone EQ files it used. (JUCE's own SHA256 lives in a module the build does not compile.)

    Threading: a plain object; one thread at a time.
*/
class Sha256
{
public:
    Sha256();

    void update (const void* data, size_t size);

    /** The digest as 64 lowercase hexadecimal digits; the object is then spent. */
    juce::String finish();

    /** The digest of a whole stream, read in pieces; empty if the stream cannot be read. */
    static juce::String ofStream (juce::InputStream& stream);

private:
    void processBlock (const std::uint8_t* block);

    std::array<std::uint32_t, 8> state;
    std::array<std::uint8_t, 64> pending{};
    size_t pendingSize = 0;
    std::uint64_t totalBytes = 0;
};

} // namespace korvane
