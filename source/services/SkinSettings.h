#pragma once

namespace korvane::SkinSettings
{

/** The boolean property of the plug-in instance's "ConfigState" tree that selects the dark skin; a missing
    property reads as false, the light skin.
*/
inline constexpr const char* isDarkProperty = "isDark";

} // namespace korvane::SkinSettings
