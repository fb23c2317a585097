/*
 * Two atomic flags are tested in turn, hosting first, so when both are 1 the refusal names the
 * host session.
 */
#include "windows_common/connect_refusal.h"

#include "app/app_globals.h"

const char* ConnectRefusal(const AppGlobals& app) {
  if (app.hosting.load() == 1) return "You must end this host session before connecting\n";
  if (app.connected.load() == 1) {
    return app.chatRoomMode.load() == 1 ? "You must end this chatroom session before connecting\n"
                                        : "You must end this chat session before connecting\n";
  }
  return nullptr;
}
