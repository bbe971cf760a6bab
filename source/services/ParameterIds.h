#pragma once

namespace korvane::ParameterIds
{

/** The host-visible parameters, in the order the host indexes them. */
inline constexpr const char* tarnOn = "Tarn On";
inline constexpr const char* masterGain = "Master Gain";
inline constexpr const char* channelConfig = "Channel Config";

inline constexpr int tarnOnIndex = 0;
inline constexpr int masterGainIndex = 1;
inline constexpr int channelConfigIndex = 2;

/** The head's orientation, in the full edition only, after the three above (see rendering/HeadOrientation for the
    axes and signs): degrees, continuous and automatable.
*/
inline constexpr const char* yaw = "Yaw";
inline constexpr const char* pitch = "Pitch";
inline constexpr const char* roll = "Roll";

inline constexpr int yawIndex = 3;
inline constexpr int pitchIndex = 4;
inline constexpr int rollIndex = 5;

inline constexpr float yawLimitDegrees = 180.0f;
inline constexpr float pitchLimitDegrees = 90.0f;
inline constexpr float rollLimitDegrees = 90.0f;

inline constexpr int versionHint = 1;

inline constexpr const char* groupId = "Group";
inline constexpr const char* groupName = "Global";

/** The full edition's second group: the head's orientation. */
inline constexpr const char* headGroupId = "Head";
inline constexpr const char* headGroupName = "Head Orientation";

/** The value tree type of the parameters' state. */
inline constexpr const char* stateType = "Parameters";

inline constexpr float masterGainMinDb = -48.0f;
inline constexpr float masterGainMaxDb = 12.0f;
inline constexpr float masterGainDefaultDb = 0.0f;

} // namespace korvane::ParameterIds
