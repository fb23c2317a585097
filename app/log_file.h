// LogFile: the program's log, held by AppGlobals::logFile (null while logging is off).
#pragma once

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
};
