// The window ids of the preferences panel. The toolkit takes ids below 32767 only, so the
// panel's numbers are its long-standing ones less 100000.
#pragma once

inline constexpr int kConfigPanelId = 10000;  // shared with the Connect panel
inline constexpr int kConfigAcceptId = 21991;
inline constexpr int kConfigCloseId = 21992;
inline constexpr int kConfigCancelId = 21993;
inline constexpr int kConfigDefaultId = 21994;
inline constexpr int kConfigBrowseId = 21995;
inline constexpr int kConfigNotebookId = 21996;
