// Reads arbitrary bytes as the plain content of a credential file: no input may crash or read out
// of bounds; a refusal leaves both outputs as they were; an accepted record is exactly the record
// that building its two fields gives back.
#include <cstdint>
#include <cstring>

#include "app/credential_record.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  vqString userName("previous user");
  vqString password("previous password");
  if (!ParseCredentialRecord(data, static_cast<uint32_t>(size), &userName, &password)) {
    FuzzCheck(std::strcmp(userName.c_str(), "previous user") == 0);
    FuzzCheck(std::strcmp(password.c_str(), "previous password") == 0);
    return 0;
  }
  FuzzCheck(userName.Length() <= kCredentialFieldMax && password.Length() <= kCredentialFieldMax);
  FuzzCheck(size == 8 + userName.Length() + password.Length());
  vqByteBuffer rebuilt;
  FuzzCheck(BuildCredentialRecord(userName, password, &rebuilt));
  FuzzCheck(rebuilt.Length() == size && std::memcmp(rebuilt.Data(), data, size) == 0);
  return 0;
}
