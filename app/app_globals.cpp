#include "app/app_globals.h"

#include <cstring>

#include "app/folder_path.h"
#include "app/log_file.h"
#include "support/database/indexed_database.h"
#include "support/text/wipe_on_exit.h"

AppGlobals* gAppGlobals = nullptr;

namespace {

// The chatroom client's packet starts with these bytes; the rest is zero.
constexpr uint8_t kRoomPacketStart[3] = {1, 0, 110};

}  // namespace

AppGlobals::AppGlobals() {
  fileCipher.Reset();
  fileCipher.mode = 3;
  std::memset(roomPacket, 0, sizeof(roomPacket));
  std::memcpy(roomPacket, kRoomPacketStart, sizeof(kRoomPacketStart));
  transferStatusWaitLimit.store(kDefaultLockWaitLimit);
}

AppGlobals::~AppGlobals() {
  // Nothing that outlived its call may report to this object any more.
  lateReports->Close();
  // The worker threads use this object's members until they have ended: stop them while every
  // member still exists.
  sessions.reset();
  CloseDatabases();
  if (gAppGlobals == this) gAppGlobals = nullptr;
}

void AppGlobals::SetShared(vqString& member, const vqString& value) {
  vqString copy(value);  // taken first: `value` may be `member` itself
  std::lock_guard<std::mutex> hold(textLock);
  member.Reset(true);
  member = std::move(copy);
}

void AppGlobals::SetShared(vqString& member, const char* value) {
  vqString copy(value);  // taken first: `value` may point into `member`
  std::lock_guard<std::mutex> hold(textLock);
  member.Reset(true);
  member = std::move(copy);
}

void AppGlobals::SetShared(vqByteBuffer& member, vqByteBuffer value) {
  std::lock_guard<std::mutex> hold(textLock);
  WipeBlock(member);
  member = std::move(value);
}

void AppGlobals::SetBaseFolder(const vqString& base) {
  baseFolder = base;
  downloadsFolder = FolderPath(baseFolder, "downloads");
  databaseFolder = FolderPath(baseFolder, "database");
  configFolder = FolderPath(baseFolder, "config");
  logFolder = FolderPath(baseFolder, "log");
}

void AppGlobals::BuildFilePaths() {
  logPath = FolderPath(logFolder, "quorin.log");
  prevConnDbPath = FolderPath(databaseFolder, prevConnDbName.c_str());
  inviteDbPath = FolderPath(databaseFolder, inviteDbName.c_str());
  bannerPath = FolderPath(configFolder, "warning.txt");
}

void AppGlobals::CloseDatabases() {
  for (std::unique_ptr<vqIndexedDatabase>* database : {&prevConnDb, &inviteDb}) {
    // At shutdown a failed close cannot be acted on: the next open checks the files and has a
    // damaged index rebuilt.
    if (*database) (void)(*database)->Close();
    database->reset();
  }
  DropLog();
}
