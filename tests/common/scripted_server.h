// A scripted TCP server on 127.0.0.1 for protocol tests: it accepts one connection and then
// sends, reads, pauses and closes as its script says, recording every byte the client sent.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/net/socket.h"

class ScriptedServer {
 public:
  struct Step {
    enum Kind { kSend, kReadUntil, kPause, kClose } kind;
    std::string text;  // bytes to send, or the ending to read up to
    int milliseconds = 0;
  };
  static Step Send(std::string bytes) { return {Step::kSend, std::move(bytes), 0}; }
  static Step ReadLine() { return {Step::kReadUntil, "\n", 0}; }
  static Step ReadUntil(std::string ending) { return {Step::kReadUntil, std::move(ending), 0}; }
  static Step Pause(int milliseconds) { return {Step::kPause, "", milliseconds}; }
  static Step Close() { return {Step::kClose, "", 0}; }

  // Listens at once (port()); the script runs on its own thread once a client connects.
  explicit ScriptedServer(std::vector<Step> script);
  // Ends the script (closing the connection) and joins the thread.
  ~ScriptedServer();

  int port() const { return port_; }
  // Waits for the script to finish (at most 10 s) and returns what the client sent.
  std::string Received();

 private:
  void RunScript();

  std::vector<Step> script_;
  vqSocket listener_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool done_ = false;
  bool stop_ = false;
  std::thread thread_;
};
