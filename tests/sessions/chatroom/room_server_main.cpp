// room_server: runs the test chatroom server on 127.0.0.1 for manual runs and the window tests:
//
//   room_server [--port=N] [--room=NAME] [--welcome=TEXT] NAME=PASSWORD[:ANSWER] ...
//
// ANSWER is d, u or L: that account is answered so instead of being let in. The port (a free one
// unless --port is given) is printed on the first line; the server runs until its input ends.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/common/chatroom_server.h"

namespace {

bool TakeOption(const std::string& argument, const char* name, std::string* value) {
  const std::string prefix = std::string("--") + name + "=";
  if (argument.compare(0, prefix.size(), prefix) != 0) return false;
  *value = argument.substr(prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  RoomServerSettings settings;
  int port = 0;
  std::vector<std::string> accounts;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    std::string value;
    if (TakeOption(argument, "port", &value)) {
      port = std::atoi(value.c_str());
    } else if (TakeOption(argument, "room", &value)) {
      settings.roomName = value;
    } else if (TakeOption(argument, "welcome", &value)) {
      settings.welcomeText = value;
    } else if (argument.find('=') != std::string::npos && argument[0] != '-') {
      accounts.push_back(argument);
    } else {
      std::cerr << "usage: room_server [--port=N] [--room=NAME] [--welcome=TEXT] "
                   "NAME=PASSWORD[:ANSWER] ...\n";
      return 2;
    }
  }

  ChatroomServer server(settings);
  for (const std::string& account : accounts) {
    const size_t equals = account.find('=');
    std::string password = account.substr(equals + 1);
    char answer = 0;
    const size_t colon = password.rfind(':');
    if (colon != std::string::npos && colon + 2 == password.size()) {
      answer = password[colon + 1];
      password.erase(colon);
    }
    server.AddAccount(account.substr(0, equals), password, answer);
  }
  if (!server.Start(port)) {
    std::cerr << "room_server: cannot listen on 127.0.0.1 port " << port << "\n";
    return 1;
  }
  std::cout << "port " << server.Port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  return 0;
}
