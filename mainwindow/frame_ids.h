// The main frame's window and command ids. Each toolbar tool carries the id of the menu command it
// repeats, so one event-table row serves both.
#pragma once

// Windows of the main frame.
inline constexpr int kMainFrameId = 1024;
inline constexpr int kMainSplitterId = 1025;
inline constexpr int kConversationPaneId = 1026;

// Commands.
inline constexpr int ID_EXIT = 1;
inline constexpr int ID_SAVE_SESSION = 15;
inline constexpr int ID_SAVE_AS = 16;
inline constexpr int ID_SEND_FILE = 18;
inline constexpr int ID_BROWSE_FILES = 20;
inline constexpr int ID_STOP_TRANSFER = 21;
inline constexpr int ID_PREFERENCES = 25;
inline constexpr int ID_APPLICATIONS = 26;
inline constexpr int ID_SELECT_FONT = 30;
inline constexpr int ID_SENDER_COLOR = 31;
inline constexpr int ID_MY_COLOR = 32;
inline constexpr int ID_BACKGROUND_COLOR = 33;
inline constexpr int ID_PRINT = 44;
inline constexpr int ID_PRINTER_SETUP = 45;
inline constexpr int ID_PAGE_SETUP = 46;
inline constexpr int ID_PREVIEW = 47;
inline constexpr int ID_CLEAR = 52;
inline constexpr int ID_CLEAR_STATUS = 53;
inline constexpr int ID_VIEW_TOOLBAR = 59;
inline constexpr int ID_MOVE_TOOLBAR = 60;
inline constexpr int ID_VIEW_STATUS = 61;
inline constexpr int ID_CLOSE_STATUS = 62;
inline constexpr int ID_CONTACT = 69;
inline constexpr int ID_HOME_PAGE = 70;
inline constexpr int ID_ABOUT = 71;
inline constexpr int ID_HELP_TOPICS = 72;
inline constexpr int ID_WINSOCK_INFO = 75;
