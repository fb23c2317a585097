#include "windows_common/config_rewrite_worker.h"

#include <utility>

#include "support/threads/thread.h"
#include "support/threads/thread_record.h"
#include "windows_common/gui_dispatcher.h"

namespace {

// One rewrite on its own copies; the outcome is handed to `deliver` on the GUI thread.
class RewriteRun : public vqThread {
 public:
  using Deliver = std::function<void(const ConfigRewrite&)>;

  RewriteRun(GuiDispatcher& dispatcher, const vqString& path, int lockWaitMs,
             std::vector<vqProfileSetting> settings, Deliver deliver)
      : dispatcher_(dispatcher),
        path_(path),
        lockWaitMs_(lockWaitMs),
        settings_(std::move(settings)),
        deliver_(std::move(deliver)) {}

  // Queues the delivery of `rewrite`; dropped once the dispatcher is shut down.
  void Post(ConfigRewrite rewrite) {
    dispatcher_.Post([deliver = deliver_, rewrite = std::move(rewrite)] { deliver(rewrite); });
  }

  // The outcome of a rewrite that never ran: every key unwritten.
  ConfigRewrite NotRun() const {
    ConfigRewrite rewrite;
    rewrite.path = path_;
    for (const vqProfileSetting& setting : settings_) rewrite.unwritten.push_back(setting.key);
    return rewrite;
  }

 protected:
  int Run(vqThreadRecord*) override {
    Post(RewriteConfigFile(path_, lockWaitMs_, settings_));
    return 0;
  }

 private:
  GuiDispatcher& dispatcher_;
  const vqString path_;
  const int lockWaitMs_;
  const std::vector<vqProfileSetting> settings_;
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
                                std::vector<vqProfileSetting> settings, Done done) {
  if (busy_) return false;
  busy_ = true;
  done_ = std::move(done);
  auto run = std::make_unique<RewriteRun>(
      dispatcher_, path, lockWaitMs, std::move(settings),
      [link = link_](const ConfigRewrite& rewrite) {
        if (link->owner != nullptr) link->owner->Finish(rewrite);
      });
  vqThreadRecord* record = run->Create(kThreadJoinable, 0);
  if (record != nullptr && record->LastError() == kThreadNoError) {
    body_ = std::move(run);
    record_ = record;
    return true;
  }
  delete record;
  run->Post(run->NotRun());
  return true;
}

void ConfigRewriteWorker::Finish(const ConfigRewrite& rewrite) {
  Reap();
  Done done = std::move(done_);
  done_ = nullptr;
  busy_ = false;
  done(rewrite);
}

void ConfigRewriteWorker::Reap() {
  if (record_ == nullptr) return;
  // The run ends right after it posted (or, from the destructor, once its rewrite is over): the
  // body may only go after that.
  (void)body_->Join(record_);
  if (body_->Destroy(record_, 0) != 0) delete record_;
  record_ = nullptr;
  body_.reset();
}
