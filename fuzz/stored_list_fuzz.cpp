// Opens a stored list from a fuzzed pair of files, lists it, saves and removes one entry. Input:
// u32 length of the data file image, the image, then the index file image (an empty image means
// no such file). Whatever the files hold, the open ends in bounded time, and a list that opens
// has an index that agrees with its records, also after a save that returned 1.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/app_globals.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t dataSize = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
  if (dataSize > size - 4) dataSize = size - 4;
  static const FuzzScratchFile dataFile("list.ihd");
  static const std::string base = dataFile.Path().substr(0, dataFile.Path().size() - 4);
  static const std::string indexPath = base + ".ihx";
  static AppGlobals* app = [] {
    auto* made = new AppGlobals;
    made->dataFileExtension = ".ihd";
    made->indexFileExtension = ".ihx";
    return made;
  }();
  const uint8_t* index = data + 4 + dataSize;
  const size_t indexSize = size - 4 - dataSize;
  std::error_code ignored;
  std::filesystem::remove(dataFile.Path(), ignored);
  std::filesystem::remove(indexPath, ignored);
  if (dataSize > 0) dataFile.Write(data + 4, dataSize);
  if (indexSize > 0) {
    FuzzScratchFile::WriteTo(indexPath, index, indexSize);
  }

  std::unique_ptr<vqIndexedDatabase> db = OpenDatabase(*app, vqString(base.c_str()), nullptr, 0);
  if (!db) return 0;
  FuzzCheck(IndexAgrees(*db));
  ConnectionRecord entry(db.get());
  int listed = 0;
  ForEachListEntry(entry, [&listed](DbRecord& record) {
    ++listed;
    return record.FieldCount() >= 1;
  });
  ConnectionRecord added(db.get());
  added.Set("Fuzzed entry", "10.0.0.1", 5000, nullptr);
  if (SaveListEntry(added) == 1) {
    FuzzCheck(IndexAgrees(*db));
    FuzzCheck(added.Find() == 1);
    if (RemoveListEntry(added) == ListRemoval::kRemoved) FuzzCheck(IndexAgrees(*db));
  }
  return 0;
}
