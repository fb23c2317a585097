// ConfigRewriteWorker: a rewrite of the configuration file (RewriteConfigFile) on a worker thread,
// its outcome handed back to the GUI thread through the dispatcher, so that the GUI thread never
// waits for another instance that holds the file (AppWaits::configLockWaitMs is seconds).
//
// The worker works on its own copies of the path, the wait and the settings and touches nothing
// else of the program: it rewrites, posts the outcome and ends.
//
// Invariants:
// 1. At most one rewrite at a time: Start refuses while one is under way.
// 2. `done` runs on the GUI thread, from the dispatcher's queue, once for each Start it took, and
//    never once this object is gone or the dispatcher shut down.
// 3. The worker never waits for the GUI thread, and outlives no owner: the destructor waits for a
//    rewrite still under way (at most its lock wait and the rewrite itself).
//
// Thread safety: GUI thread (the dispatcher's) only. REQUIRES: the dispatcher outlives this
// object.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "support/files/profile.h"
#include "support/text/vq_string.h"
#include "windows_common/config_key_writer.h"

class GuiDispatcher;
class vqThread;
class vqThreadRecord;

class ConfigRewriteWorker {
 public:
  using Done = std::function<void(const ConfigRewrite& rewrite)>;

  explicit ConfigRewriteWorker(GuiDispatcher& dispatcher);
  ~ConfigRewriteWorker();
  ConfigRewriteWorker(const ConfigRewriteWorker&) = delete;
  ConfigRewriteWorker& operator=(const ConfigRewriteWorker&) = delete;

  // Starts RewriteConfigFile(path, lockWaitMs, settings) on a worker and returns true; `done`
  // gets the outcome later on the GUI thread. When no thread can be started, `done` gets the
  // outcome of a failed rewrite (every key unwritten), from the queue as well. Returns false, and
  // nothing more happens, while a rewrite is under way.
  bool Start(const vqString& path, int lockWaitMs, std::vector<vqProfileSetting> settings,
             Done done);
  // True from a Start it took until that Start's `done` is called.
  bool Busy() const { return busy_; }

 private:
  // The way back from the queue: cleared when the owner goes, so that an outcome still queued
  // then finds nobody.
  struct Link {
    ConfigRewriteWorker* owner;
  };

  // On the GUI thread: the run is reaped, then `done` gets `rewrite`.
  void Finish(const ConfigRewrite& rewrite);
  // Waits for the run to end and drops it.
  void Reap();

  GuiDispatcher& dispatcher_;
  std::shared_ptr<Link> link_;
  std::unique_ptr<vqThread> body_;
  vqThreadRecord* record_ = nullptr;
  Done done_;
  bool busy_ = false;
};
