#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace korvane
{

/** Which files shape the listener's own sound, as a project remembers them: a SOFA file of head-related
    responses (none: the embedded "Reference" set) and a headphone EQ file (none: no correction), each by its path
    and a SHA-256 hash of its content, and whether the EQ is bypassed. It is part of the full edition's state.

    Threading: a plain value.
*/
struct ListenerSelection
{
    struct FileChoice
    {
        juce::String path; // empty: none
        juce::String hash; // SHA-256 of the content, hexadecimal; empty when not known

        bool isEmpty() const noexcept { return path.isEmpty(); }
        bool operator== (const FileChoice& other) const noexcept { return path == other.path && hash == other.hash; }
        bool operator!= (const FileChoice& other) const noexcept { return ! operator== (other); }
    };

    FileChoice sofa;
    FileChoice eq;
    bool eqBypassed = false;

    /** True when the embedded responses play as they are. */
    bool usesEmbeddedResponses() const noexcept { return sofa.isEmpty() && (eq.isEmpty() || eqBypassed); }

    bool operator== (const ListenerSelection& other) const noexcept
    {
        return sofa == other.sofa && eq == other.eq && eqBypassed == other.eqBypassed;
    }
    bool operator!= (const ListenerSelection& other) const noexcept { return ! operator== (other); }

    /** The element "Listener" with the attributes below. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Reads what toXml wrote; attributes that are missing or not text count as none. */
    static ListenerSelection fromXml (const juce::XmlElement& element);

    /** The hash stored for a file's content (empty when it cannot be read or is not a regular file). */
    static juce::String hashFile (const juce::File& file);

    static constexpr const char* elementName = "Listener";
    static constexpr const char* sofaPathAttribute = "SofaFile";
    static constexpr const char* sofaHashAttribute = "SofaSha256";
    static constexpr const char* eqPathAttribute = "HeadphoneEqFile";
    static constexpr const char* eqHashAttribute = "HeadphoneEqSha256";
    static constexpr const char* eqBypassAttribute = "HeadphoneEqBypassed";

    /** A state the plug-in writes also holds, in a child element, how the selection is doing (never read back):
        whether responses are being made, the last message, and why a restored file was not used. */
    static constexpr const char* statusElementName = "Status";
    static constexpr const char* workingAttribute = "Working";
    static constexpr const char* messageKindAttribute = "MessageKind";
    static constexpr const char* messageAttribute = "Message";
    static constexpr const char* sofaProblemAttribute = "SofaProblem";
    static constexpr const char* eqProblemAttribute = "HeadphoneEqProblem";
};

} // namespace korvane
