#pragma once

#include <QtGlobal>

// Window messages the workbench and the maker's programs send each other
// (WM_USER-based numbers).
namespace ORBWindowMessage {
enum : quint32 {
    CopyData = 74,
    SysCommand = 274,
    SkinSynchronise = 2025,  // to every skinned window of the maker's programs
    SkinChange = 2026,
    ExitRequest = 2027,
    SoftwareManagerShow = 2028,  // to the software manager
    ShowMainWindow = 2029,
    ToggleMainWindow = 2030,
    ShowFileGuard = 2036,
    NoticesRead = 2038,
    OpenLogin = 2039,
    DeskStarterButton = 2040,  // to the desk starter: lParam 1 shows its button, 0 hides it
    SoftwareManagerLoggedIn = 2034,  // to the software manager
    DeskStarterTopmost = 2041,
    CancelTrainingPoint = 2042,
    SavedLogin = 2043,
    RefreshScore = 2044,
    RunTextCommand = 2045,
    SoftwareManagerBusy = 2046,
    OpenOptions = 2049,
    FileGuardDeletedPage = 2054,
    RegionDetected = 2057,  // to the software manager: the user's province and city were found
    OpenFeedback = 2056,
    ChannelNearBranch = 2058,
    ChannelTraining = 2059,
    OpenOptionsPage = 2060,
    ChannelStartWork = 2061,
    Heartbeat = 2062,          // to the software manager
    HeartbeatAnswer = 2063,    // its answer to the workbench
    StartHeartbeat = 2064,
    SoftwareManagerIdle = 2065,
    ChannelExclusiveClass = 2066,
    ChannelCustomerService = 2067,
    ChannelServiceHotline = 2068,
    OptionsFirstPage = 2069,
    UserPage = 2070,
    MultiVersionToolTip = 2072,
    ChannelOnlineService = 2073,
    RestartHeartbeat = 2074,
    LoginStateCheck = 2075,
    SoftwareManagerRunCheck = 2076,  // to the software manager
    DelayInitFirst = 2077,
    DelayInitNormal = 2079,
    DelayInitLow = 2080,
    DelayInitVeryLow = 2081,
};

// The range the workbench accepts from other programs, both ends included.
constexpr quint32 FirstAccepted = 2024;
constexpr quint32 LastAccepted = 2524;
} // namespace ORBWindowMessage
