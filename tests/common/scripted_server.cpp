#include "tests/common/scripted_server.h"

#include <chrono>

#include "support/platform/socket_io.h"
#include "tests/common/loopback_helper.h"

ScriptedServer::ScriptedServer(std::vector<Step> script) : script_(std::move(script)) {
  port_ = OpenLoopbackListener(listener_, 5);
  if (port_ != 0) thread_ = std::thread([this] { RunScript(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // A client that never came: wake the accept. Only the listening handle, which the script
  // thread never closes.
  SocketShutdown(listener_.Handle());
  if (thread_.joinable()) thread_.join();
}

void ScriptedServer::RunScript() {
  int handle = listener_.Accept();
  for (const Step& step : script_) {
    if (handle < 0) break;
    if (step.kind == Step::kSend) {
      // A client that has gone fails its own steps; the script runs on regardless.
      (void)listener_.Send(handle, step.text.data(), step.text.size());
    } else if (step.kind == Step::kPause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
    } else if (step.kind == Step::kClose) {
      listener_.CloseAccepted();
      handle = -1;
    } else {
      std::string got;
      char byte;
      while (got.size() < step.text.size() ||
             got.compare(got.size() - step.text.size(), step.text.size(), step.text) != 0) {
        if (listener_.ReceiveWait(handle, &byte, 1, 5, 0) != 1) break;
        got += byte;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      received_ += got;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  done_ = true;
  changed_.notify_all();
  // Keep the connection open until the test is done with it.
  changed_.wait(lock, [this] { return stop_; });
}

std::string ScriptedServer::Received() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; });
  return received_;
}
