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

inline constexpr int versionHint = 1;

inline constexpr const char* groupId = "Group";
inline constexpr const char* groupName = "Global";

/** The value tree type of the parameters' state. */
inline constexpr const char* stateType = "Parameters";

inline constexpr float masterGainMinDb = -48.0f;
inline constexpr float masterGainMaxDb = 12.0f;
inline constexpr float masterGainDefaultDb = 0.0f;

} // namespace korvane::ParameterIds
