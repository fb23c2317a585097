/*
 * Keeps accepted chatroom entries in the shared state, and the server, port and Remember flag in
 * the configuration file as well. The order matters: the session key is set from the plain
 * password before SealString wipes it, and the credential file is written or removed after the
 * sealed password has reached the state. A failed seal returns before the Remember choice and the
 * session texts are touched.
 */
#include "dialogs/chat_room_store.h"

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/credential_files.h"
#include "app/sealed_string.h"
#include "dialogs/chat_room_entries.h"
#include "support/files/file_utils.h"
#include "support/files/message_box.h"
#include "support/files/time_stamp.h"
#include "support/text/wipe_on_exit.h"
#include "windows_common/config_key_writer.h"

bool StoreChatRoomEntries(AppGlobals& app, ChatRoomEntries& entries, bool remember) {
  WipeOnExit wipePassword(&entries.password);
  ConfigKeyWriter writer(app);

  if (entries.host.Compare(app.CopyShared(app.roomServer)) != 0) {
    app.SetShared(app.roomServer, entries.host);
    writer.WriteText(kKeyRoomServer, entries.host);
  }
  if (entries.port != app.roomPort.load()) {
    app.roomPort = entries.port;
    writer.WriteNumber(kKeyRoomPort, entries.port);
  }
  app.SetShared(app.roomUserName, entries.userName);
  // Every message of the chatroom session is sealed under the chatroom password.
  app.SetShared(app.sessionKey, entries.password);

  // SealString wipes the password it seals, whatever the outcome.
  vqByteBuffer sealed;
  // Declared after the buffer, so it is destroyed first and wipes the bytes while they still
  // exist.
  WipeOnExit wipeSealed(&sealed);
  if (SealString(&entries.password, &sealed) != vqCipherError::kOk) {
    vqMessageBox::Show("Error storing encrypted password\n", " ", " ");
    return false;
  }
  app.SetShared(app.roomPassword, sealed);

  if (remember) {
    app.rememberRoomUsername = 1;
    writer.WriteFlag(kKeyRememberRoomUsername, true);
    StoreChatRoomCredentials(app);  // reports its own failure
  } else {
    app.rememberRoomUsername = 0;
    writer.WriteFlag(kKeyRememberRoomUsername, false);
    RemoveCredentialFile(app, app.roomCredentialPath);  // reports a file left behind
  }

  app.SetShared(app.sessionServerText, entries.host);
  vqTimeStamp stamp;
  app.SetShared(app.sessionStartText, stamp.FormatLong(false, ReadClock(app.clockSource.load())));
  return true;
}
