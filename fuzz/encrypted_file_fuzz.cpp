// Deciphers a fuzzed enciphered file under a fixed password. A result must be consistent (data
// only on success, never more than the file holds), and nothing may be allocated beyond the file's
// own length: run libFuzzer with -malloc_limit_mb to see that.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_file.h"
#include "support/crypto/encrypted_file.h"

namespace {

// The password the seeds were written with.
const char kFuzzPassword[] = "fuzzing password";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratchFile scratch("fuzzed.enc");
  scratch.Write(data, size);
  vqEncryptedFile file(1);
  vqByteBuffer output;
  vqUInt32 version;
  const int result =
      file.DecryptFromFile(scratch.Path().c_str(), &output, vqString(kFuzzPassword), &version);
  if (result == 1) {
    FuzzCheck(file.LastError() == vqEncryptedFileError::kNone);
    FuzzCheck(version.Get() == 1002);
    FuzzCheck(output.Length() + 68u <= size);
  } else {
    FuzzCheck(result == 0 && output.Length() == 0);
    FuzzCheck(file.LastError() != vqEncryptedFileError::kNone);
    FuzzCheck(file.LastError() == vqEncryptedFileError::kOldVersion || file.ErrorText()[0] != '\0');
  }
  return 0;
}
