#pragma once

namespace vantrel {

// The boost screen's tab ids: the index of each tab in the tab table.
inline constexpr int kOverviewTab = 0;
inline constexpr int kRirIzeroTab = 1;
inline constexpr int kRemovedTab = 2;  // never selectable; shows the overview
inline constexpr int kTemperaturesTab = 3;
inline constexpr int kCleanerTab = 4;
inline constexpr int kPerformanceTab = 5;
inline constexpr int kNetworkTab = 6;
inline constexpr int kDisksTab = 7;
inline constexpr int kLargeFilesTab = 8;
inline constexpr int kStartupTab = 9;
inline constexpr int kServicesTab = 10;
inline constexpr int kOptimisationsTab = 11;
inline constexpr int kDriversTab = 12;
inline constexpr int kBenchmarkTab = 13;
inline constexpr int kBenchmarkHistoryTab = 14;
inline constexpr int kBenchmarkCompareTab = 15;
inline constexpr int kUninstallTab = 16;
inline constexpr int kLowLatencyTab = 17;  // in no navigation group: reached by id only
inline constexpr int kBackupsTab = 18;
inline constexpr int kAnalyseTab = 19;
inline constexpr int kNvidiaTab = 20;
inline constexpr int kControllerTab = 21;
inline constexpr int kTroubleshootTab = 22;
inline constexpr int kSpeedtestTab = 23;
inline constexpr int kLeaderboardTab = 24;
inline constexpr int kPollingRateTab = 25;
inline constexpr int kChatTab = 26;
inline constexpr int kAppUpdatesTab = 27;
inline constexpr int kAmdTab = 28;
inline constexpr int kTabCount = 29;

}  // namespace vantrel
