#include "app/sound.h"

#include <atomic>

#include "app/app_globals.h"
#include "app/report.h"
#include "support/files/file_utils.h"
#include "support/platform/child_process.h"
#include "support/threads/cancellation.h"

namespace {

// One sound at a time in the whole process: a second one while the first plays is dropped.
std::atomic<bool> gSoundPlaying{false};

// The players, in the order they are tried: each argument list ends with the file.
struct Player {
  const char* program;
  const char* option;  // null: none
};
constexpr Player kPlayers[] = {
    {"paplay", nullptr},
    {"pw-play", nullptr},
    {"aplay", "-q"},
};

class PlayingSlot {
 public:
  PlayingSlot() : taken_(!gSoundPlaying.exchange(true)) {}
  ~PlayingSlot() {
    if (taken_) gSoundPlaying.store(false);
  }
  PlayingSlot(const PlayingSlot&) = delete;
  PlayingSlot& operator=(const PlayingSlot&) = delete;
  bool Taken() const { return taken_; }

 private:
  bool taken_;
};

// Starts the first player found; kChildNotFound when none is.
vqChildStart StartPlayer(const vqString& file, ChildProcess* player) {
  for (const Player& candidate : kPlayers) {
    const char* argv[4] = {candidate.program, nullptr, nullptr, nullptr};
    int next = 1;
    if (candidate.option != nullptr) argv[next++] = candidate.option;
    argv[next] = file.c_str();
    const vqChildStart started = player->Start(argv);
    if (started != kChildNotFound) return started;
  }
  return kChildNotFound;
}

}  // namespace

vqString StripSurroundingQuotes(const vqString& path) {
  const char* text = path.c_str();
  uint32_t begin = 0;
  uint32_t end = path.Length();
  while (end - begin >= 2 && text[begin] == '"' && text[end - 1] == '"') {
    ++begin;
    --end;
  }
  return StringOfBytes(text + begin, end - begin);
}

void PlayWaveFile(AppGlobals& app, const vqString& path) {
  const vqString file = StripSurroundingQuotes(path);
  if (file.IsEmpty() || !IsRegularFile(file.c_str())) return;
  PlayingSlot slot;
  if (!slot.Taken() || CurrentThreadCancelRequested()) return;
  ChildProcess player;
  const vqChildStart started = StartPlayer(file, &player);
  if (started == kChildNotFound) {
    if (app.soundPlayerMissingReported.exchange(1) == 0) Report(app, 1, kNoSoundPlayerText);
    return;
  }
  if (started != kChildStarted) return;  // a player that fails is ignored
  if (player.Wait(app.waits.soundBoundMs.load(), CurrentThreadWakeFd(), nullptr) != kChildEnded) {
    player.Stop(app.waits.soundStopGraceMs.load());
  }
}
