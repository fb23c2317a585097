// Deciphers a fuzzed enciphered file under a fixed password. A result must be consistent (data
// only on success, never more than the file holds), and nothing may be allocated beyond the file's
// own length: run libFuzzer with -malloc_limit_mb to see that.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/crypto/encrypted_file.h"

namespace {

// The password the seeds were written with.
const char kFuzzPassword[] = "fuzzing password";

struct ScratchFile {
  ScratchFile()
      : path((std::filesystem::temp_directory_path() /
              ("quorin_encrypted_file_fuzz_" + std::to_string(std::random_device{}()) + ".enc"))
                 .string()) {}
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::string path;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile scratch;
  {
    std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vqEncryptedFile file(1);
  vqByteBuffer output;
  vqUInt32 version;
  const int result =
      file.DecryptFromFile(scratch.path.c_str(), &output, vqString(kFuzzPassword), &version);
  if (result == 1) {
    Check(file.LastError() == vqEncryptedFileError::kNone);
    Check(version.Get() == 1002);
    Check(output.Length() + 68u <= size);
  } else {
    Check(result == 0 && output.Length() == 0);
    Check(file.LastError() != vqEncryptedFileError::kNone);
    Check(file.LastError() == vqEncryptedFileError::kOldVersion || file.ErrorText()[0] != '\0');
  }
  return 0;
}
