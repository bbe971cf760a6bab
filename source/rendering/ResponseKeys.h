#pragma once

#include <string>
#include <vector>

namespace korvane
{

/** One response of the library: its file key and the loudspeaker direction it renders.
    Threading: constant data; any thread.
*/
struct ResponseKey
{
    enum class Kind
    {
        loudspeaker, // a full-range loudspeaker at its position
        stereoPair, // "Stereo" layout: the loudspeaker of `source`, tone-equalised as a pair
        lowFrequency // LFE channel: a subwoofer at its position, mono, below 120 Hz
    };

    std::string key;
    double azimuth = 0.0; // degrees, positive to the listener's left
    double elevation = 0.0; // degrees, positive upwards
    Kind kind = Kind::loudspeaker;
    std::string source; // for stereoPair: key of the loudspeaker response it derives from
};

/** All 55 responses, in file order. */
const std::vector<ResponseKey>& getResponseKeys();

/** The response with that key, or null. */
const ResponseKey* findResponseKey (const std::string& key);

} // namespace korvane
