#pragma once

#include "OrientationHandoff.h"
#include "OscReceiver.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace korvane
{

/** A head tracker's orientation for one plug-in instance: an OSC receiver (off by default) and the recentring.

    What the rendering hears (see getHeadOrientation): the orientation of the parameters "Yaw", "Pitch" and "Roll",
    then the tracker's orientation relative to where it was recentred:

        head = parameters * inverse (reference) * tracker

    so the parameters set where the listener's "straight ahead" points in the room (host automation, or a fixed
    offset when the tracker sits askew) and the tracker turns the head from there; neither writes the other, so
    automation never fights the tracker. "Reset orientation" (recentre) makes the tracker's present orientation the
    reference: the head then faces where the parameters say, and turns from there as the tracker moves. Recentring
    touches no parameter (they belong to the host and its automation). While OSC is off, or before a tracker's first
    message, the tracker's part is straight ahead. Stopping the receiver returns it to straight ahead and clears the
    reference.

    Threading: the constructor, destructor, setSettings, recentre and getSettings/getStatus on the message thread;
    read and getHeadOrientation on any thread, the audio thread included (no allocation, no lock, no waiting);
    getCounters on any thread.
*/
class HeadTracker
{
public:
    struct Settings
    {
        bool enabled = false;
        int port = defaultPort;
        bool allowAllAddresses = false;
        TrackerMessageDecoder::Inversion inversion;

        bool operator== (const Settings& other) const noexcept;
        bool operator!= (const Settings& other) const noexcept { return ! operator== (other); }
    };

    struct Status
    {
        bool listening = false;
        int port = 0;

        /** Why listening failed, or empty. */
        juce::String error;
    };

    struct Reading
    {
        /** The tracker's orientation relative to its reference (straight ahead without a tracker). */
        HeadOrientation orientation;

        /** Changes whenever the tracker's orientation or its reference does. */
        std::uint64_t sequence = 0;
    };

    HeadTracker();
    ~HeadTracker();

    /** Starts, restarts or stops the receiver as the settings say; false (and the error in getStatus) when
        listening was asked for and failed.
    */
    bool setSettings (const Settings& settings);
    Settings getSettings() const { return settings; }
    Status getStatus() const;

    /** The tracker's present orientation becomes straight ahead. */
    void recentre();

    /** The tracker's latest orientation relative to its reference; false, leaving reading as it was, when a write
        was under way (rare; try again next block).
    */
    bool read (Reading& reading) const noexcept;

    /** The head's orientation for the rendering: the parameters' orientation, then the tracker's (the last one
        read into trackerReading, which it updates).
    */
    HeadOrientation getHeadOrientation (const HeadOrientation& fromParameters, Reading& trackerReading) const noexcept;

    OscReceiver::Counters getCounters() const noexcept { return receiver->getCounters(); }

    /** juce::Time::getMillisecondCounter() when a tracker's message was last applied, or 0. */
    std::uint32_t getLastMessageTime() const noexcept { return receiver->getLastAppliedTime(); }

    /** The settings as properties of a value tree (e.g. the plug-in's "ConfigState"), and back; missing or invalid
        properties read as the defaults.
    */
    static void writeSettings (const Settings& settings, juce::ValueTree& tree);
    static Settings readSettings (const juce::ValueTree& tree);

    /** A port that head-tracking apps commonly send to. */
    static constexpr int defaultPort = 9000;

private:
    Settings settings;
    juce::String lastError;
    OrientationHandoff trackerOrientation;
    OrientationHandoff reference;
    std::unique_ptr<OscReceiver> receiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTracker)
};

} // namespace korvane
