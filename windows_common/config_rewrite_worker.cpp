#include "windows_common/config_rewrite_worker.h"

#include <utility>

#include "support/threads/thread.h"
#include "support/threads/thread_record.h"
#include "windows_common/gui_dispatcher.h"

namespace {

// Why a credential file was not written when no thread could be started for the save.
constexpr const char* kNotStartedText = "No thread could be started to write it";

// One save on its own copies; the outcome is handed to `deliver` on the GUI thread.
class RewriteRun : public vqThread {
 public:
  using Deliver = std::function<void(const ConfigSave&)>;

  RewriteRun(GuiDispatcher& dispatcher, const vqString& path, int lockWaitMs,
             std::vector<vqProfileSetting> settings, std::vector<CredentialStore> credentials,
             Deliver deliver)
      : dispatcher_(dispatcher),
        path_(path),
        lockWaitMs_(lockWaitMs),
        settings_(std::move(settings)),
        credentials_(std::move(credentials)),
        deliver_(std::move(deliver)) {}

  // Queues the delivery of `save` as a box (it may show one); dropped once the dispatcher is shut
  // down.
  void Post(ConfigSave save) {
    dispatcher_.PostBox([deliver = deliver_, save = std::move(save)] { deliver(save); });
  }

  // The outcome of a save that never ran: every store failed, every key unwritten.
  ConfigSave NotRun() const {
    ConfigSave save;
    for (const CredentialStore& store : credentials_) {
      save.credentials.push_back({store.path, false, vqString(kNotStartedText)});
    }
    save.rewrite.path = path_;
    save.rewrite.failed = !settings_.empty();
    for (const vqProfileSetting& setting : settings_) {
      save.rewrite.unwritten.push_back(setting.key);
    }
    return save;
  }

 protected:
  int Run(vqThreadRecord*) override {
    ConfigSave save;
    for (CredentialStore& store : credentials_) {
      save.credentials.push_back(WriteCredentialStore(store));
    }
    save.rewrite = RewriteConfigFile(path_, lockWaitMs_, settings_);
    Post(std::move(save));
    return 0;
  }

 private:
  GuiDispatcher& dispatcher_;
  const vqString path_;
  const int lockWaitMs_;
  const std::vector<vqProfileSetting> settings_;
  std::vector<CredentialStore> credentials_;  // their bytes wiped once written
  const Deliver deliver_;
};

}  // namespace

ConfigRewriteWorker::ConfigRewriteWorker(GuiDispatcher& dispatcher)
    : dispatcher_(dispatcher), link_(std::make_shared<Link>(Link{this})) {}

ConfigRewriteWorker::~ConfigRewriteWorker() {
  link_->owner = nullptr;
  Reap();
}

bool ConfigRewriteWorker::Start(const vqString& path, int lockWaitMs,
                                std::vector<vqProfileSetting> settings, Done done,
                                std::vector<CredentialStore> credentials) {
  if (busy_) return false;
  busy_ = true;
  done_ = std::move(done);
  auto run = std::make_unique<RewriteRun>(
      dispatcher_, path, lockWaitMs, std::move(settings), std::move(credentials),
      [link = link_](const ConfigSave& save) {
        if (link->owner != nullptr) link->owner->Finish(save);
      });
  if (vqThreadRecord* record = StartJoinableRun(*run)) {
    body_ = std::move(run);
    record_ = record;
    return true;
  }
  run->Post(run->NotRun());
  return true;
}

void ConfigRewriteWorker::Finish(const ConfigSave& save) {
  Reap();
  Done done = std::move(done_);
  done_ = nullptr;
  busy_ = false;
  done(save);
}

void ConfigRewriteWorker::Reap() {
  if (record_ == nullptr) return;
  // The run ends right after it posted (or, from the destructor, once its save is over): the
  // body may only go after that.
  (void)body_->Join(record_);
  DropEndedRun(record_);
  record_ = nullptr;
  body_.reset();
}
