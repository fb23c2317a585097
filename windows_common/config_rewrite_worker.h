// ConfigRewriteWorker: the saving of an Accept on a worker thread: the credential files it stores
// (sealed and synced: seconds on a slow disk) and then one rewrite of the configuration file
// (RewriteConfigFile), its outcome handed back to the GUI thread through the dispatcher, so that
// the GUI thread never waits for a disk or for another instance that holds the file
// (AppWaits::configLockWaitMs is seconds).
//
// The worker works on its own copies of the path, the wait, the settings and the credential
// files' bytes and touches nothing else of the program: it writes, posts the outcome and ends.
//
// Invariants:
// 1. At most one save at a time: Start refuses while one is under way.
// 2. `done` runs on the GUI thread, from the dispatcher's queue, once for each Start it took, and
//    never once this object is gone or the dispatcher shut down. It may show a box (what was not
//    saved), so it is queued as a box (GuiDispatcher::PostBox): it never runs inside another
//    handler, nor while another box of the dispatcher is open.
// 3. The worker never waits for the GUI thread, and outlives no owner: the destructor waits for a
//    save still under way (at most its lock wait and the writes themselves).
//
// Thread safety: GUI thread (the dispatcher's) only. REQUIRES: the dispatcher outlives this
// object.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/credential_files.h"
#include "support/files/profile.h"
#include "support/text/vq_string.h"
#include "windows_common/config_key_writer.h"

class GuiDispatcher;
class vqThread;
class vqThreadRecord;

// What one save did: the credential files' stores, in the order given, then the rewrite.
struct ConfigSave {
  std::vector<CredentialStoreOutcome> credentials;
  ConfigRewrite rewrite;
};

class ConfigRewriteWorker {
 public:
  using Done = std::function<void(const ConfigSave& save)>;

  explicit ConfigRewriteWorker(GuiDispatcher& dispatcher);
  ~ConfigRewriteWorker();
  ConfigRewriteWorker(const ConfigRewriteWorker&) = delete;
  ConfigRewriteWorker& operator=(const ConfigRewriteWorker&) = delete;

  // Starts on a worker the stores of `credentials` (WriteCredentialStore, each in turn), then
  // RewriteConfigFile(path, lockWaitMs, settings), and returns true; `done` gets the outcome
  // later on the GUI thread. When no thread can be started, nothing is written and `done` gets
  // that outcome (every store failed, every key unwritten), from the queue as well. Returns
  // false, and nothing more happens, while a save is under way.
  bool Start(const vqString& path, int lockWaitMs, std::vector<vqProfileSetting> settings,
             Done done, std::vector<CredentialStore> credentials = {});
  // True from a Start it took until that Start's `done` is called.
  bool Busy() const { return busy_; }

 private:
  // The way back from the queue: cleared when the owner goes, so that an outcome still queued
  // then finds nobody.
  struct Link {
    ConfigRewriteWorker* owner;
  };

  // On the GUI thread: the run is reaped, then `done` gets `save`.
  void Finish(const ConfigSave& save);
  // Waits for the run to end and drops it.
  void Reap();

  GuiDispatcher& dispatcher_;
  std::shared_ptr<Link> link_;
  std::unique_ptr<vqThread> body_;
  vqThreadRecord* record_ = nullptr;
  Done done_;
  bool busy_ = false;
};
