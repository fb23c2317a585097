// The receiver of one file against an arbitrary sender (file_receiver_harness.h): the header text
// and the stream after it are the input. Properties: the result is -1, 0 or 1; only a received
// file joins the batch, with exactly the bytes its header announced; a file that is saved holds
// them all; and nothing is left behind in the downloads folder or beside it once the batch is
// gone unsaved.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "file_receiver_harness.h"
#include "fuzz_file.h"
#include "sessions/transfer/file_header.h"
#include "support/files/file_utils.h"

namespace {

// The size the header text at the start of the input announces; false for none.
bool AnnouncedSize(const uint8_t* data, size_t size, uint64_t* announced) {
  const size_t length = data[0] | (size_t{data[1]} << 8);
  if (length > size - 2) return false;
  FileHeaderFields fields;
  return SplitFileHeader(std::string_view(reinterpret_cast<const char*>(data + 2), length),
                         &fields) == FileHeaderKind::kFile &&
         ParseFileSize(fields.size, announced);
}

size_t EntriesIn(const std::string& folder) {
  std::error_code ignored;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxFedStream) return 0;
  // Lives for the whole run and goes at exit, with its folder; the state below keeps only a copy
  // of the folder's path, so the order of the two at exit does not matter.
  static const ReceiverScratch scratch;
  static AppGlobals* app = [] {
    auto* made = new AppGlobals;  // no windows, no log: reports go nowhere
    ReceiverFixedSetup(*made, scratch.Downloads());
    return made;
  }();
  // Every other input is saved too, so that both the unsaved and the saved end are watched.
  const bool commit = size % 2 == 0;
  const ReceiverRun run = ReceiveRecordedFile(*app, data, size, commit);
  if (run.result == -2) return 0;
  FuzzCheck(run.result >= -1 && run.result <= 1);
  FuzzCheck(run.filesTaken <= 1);
  if (run.result != 1) FuzzCheck(run.filesTaken == 0);
  uint64_t announced = 0;
  if (run.filesTaken == 1) {
    FuzzCheck(AnnouncedSize(data, size, &announced) && run.bytes == announced);
  }
  if (!run.saved.empty()) {
    const vqString& saved = run.saved.front();
    FuzzCheck(!saved.IsEmpty() && GetFileSize64(saved.c_str()) == static_cast<int64_t>(run.bytes));
    scratch.Empty();
  }
  FuzzCheck(EntriesIn(scratch.Downloads()) == 0);
  FuzzCheck(EntriesIn(scratch.Root()) == 1);  // the downloads folder alone
  return 0;
}
