#include "HeadTracker.h"

#include <optional>

namespace korvane
{
namespace
{
constexpr const char* enabledProperty = "oscEnabled";
constexpr const char* portProperty = "oscPort";
constexpr const char* allAddressesProperty = "oscAllAddresses";
constexpr const char* invertYawProperty = "oscInvertYaw";
constexpr const char* invertPitchProperty = "oscInvertPitch";
constexpr const char* invertRollProperty = "oscInvertRoll";

constexpr int lowestPort = 1;
constexpr int highestPort = 65535;

/** A property as a whole number: a number, or text of digits only (a tree read back from XML holds text). */
std::optional<int> readWholeNumber (const juce::ValueTree& tree, const char* property)
{
    const auto value = tree.getProperty (property);

    if (value.isBool() || value.isInt() || value.isInt64())
        return (int) value;

    const auto text = value.toString().trim();
    constexpr int longestNumber = 5;

    if (value.isString() && text.isNotEmpty() && text.length() <= longestNumber && text.containsOnly ("0123456789"))
        return text.getIntValue();

    return std::nullopt;
}

bool readFlag (const juce::ValueTree& tree, const char* property)
{
    if (tree.getProperty (property).toString() == "true")
        return true;

    return readWholeNumber (tree, property).value_or (0) == 1;
}
} // namespace

bool HeadTracker::Settings::operator== (const Settings& other) const noexcept
{
    return enabled == other.enabled && port == other.port && allowAllAddresses == other.allowAllAddresses
        && inversion.yaw == other.inversion.yaw && inversion.pitch == other.inversion.pitch
        && inversion.roll == other.inversion.roll;
}

HeadTracker::HeadTracker()
    : receiver (std::make_unique<OscReceiver> (trackerOrientation))
{
}

HeadTracker::~HeadTracker()
{
    receiver->stop();
}

bool HeadTracker::setSettings (const Settings& newSettings)
{
    const auto wasListening = receiver->isRunning();

    if (newSettings == settings && wasListening == settings.enabled)
        return true;

    settings = newSettings;
    lastError.clear();
    receiver->stop();

    if (! settings.enabled || ! wasListening)
    {
        // The receiver's thread is gone, so this thread may publish: no tracker, no reference.
        trackerOrientation.publish ({});
        reference.publish ({});
    }

    if (! settings.enabled)
        return true;

    const auto result = receiver->start (settings.port,
                                         settings.allowAllAddresses ? OscReceiver::Addresses::all
                                                                    : OscReceiver::Addresses::loopbackOnly,
                                         settings.inversion);

    if (result.failed())
        lastError = result.getErrorMessage();

    return result.wasOk();
}

HeadTracker::Status HeadTracker::getStatus() const
{
    return { receiver->isRunning(), receiver->getPort(), lastError };
}

void HeadTracker::recentre()
{
    OrientationHandoff::Reading latest;

    while (! trackerOrientation.tryRead (latest))
        juce::Thread::yield();

    reference.publish (latest.orientation);
}

bool HeadTracker::read (Reading& reading) const noexcept
{
    OrientationHandoff::Reading tracker, centre;

    if (! trackerOrientation.tryRead (tracker) || ! reference.tryRead (centre))
        return false;

    reading.orientation = centre.orientation.inverse() * tracker.orientation;
    reading.sequence = tracker.sequence + centre.sequence;
    return true;
}

HeadOrientation HeadTracker::getHeadOrientation (const HeadOrientation& fromParameters,
                                                 Reading& trackerReading) const noexcept
{
    read (trackerReading);
    return fromParameters * trackerReading.orientation;
}

void HeadTracker::writeSettings (const Settings& settings, juce::ValueTree& tree)
{
    tree.setProperty (enabledProperty, settings.enabled, nullptr);
    tree.setProperty (portProperty, settings.port, nullptr);
    tree.setProperty (allAddressesProperty, settings.allowAllAddresses, nullptr);
    tree.setProperty (invertYawProperty, settings.inversion.yaw, nullptr);
    tree.setProperty (invertPitchProperty, settings.inversion.pitch, nullptr);
    tree.setProperty (invertRollProperty, settings.inversion.roll, nullptr);
}

HeadTracker::Settings HeadTracker::readSettings (const juce::ValueTree& tree)
{
    Settings settings;
    settings.enabled = readFlag (tree, enabledProperty);
    settings.allowAllAddresses = readFlag (tree, allAddressesProperty);
    settings.inversion.yaw = readFlag (tree, invertYawProperty);
    settings.inversion.pitch = readFlag (tree, invertPitchProperty);
    settings.inversion.roll = readFlag (tree, invertRollProperty);

    if (const auto port = readWholeNumber (tree, portProperty); port && *port >= lowestPort && *port <= highestPort)
        settings.port = *port;

    return settings;
}

} // namespace korvane
