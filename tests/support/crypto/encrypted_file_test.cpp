// Enciphered files: the layout against an independent reader and writer built on OpenSSL, the
// output-name rule, every way a stored file can be damaged, and failed writes that must leave the
// old file whole.
#include "support/crypto/encrypted_file.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/encrypted_file_format.h"
#include "support/crypto/encrypted_file_name.h"
#include "support/crypto/random_pool.h"
#include "support/platform/sys_file_calls.h"
#include "tests/common/encrypted_file_reference.h"
#include "tests/common/run_as_nobody.h"
#include "tests/common/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using E = vqEncryptedFileError;

// ---------------------------------------------------------------------------------------------
// Files and folders

vqByteBuffer Buffer(const Bytes& bytes) {
  // Lengths in the buffer are 32-bit, which limits test data to less than 4 GiB.
  return vqByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Bytes FromBuffer(const vqByteBuffer& buffer) {
  return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// Stores the value low byte first, as the file's words are laid out: 1002 is 0x3EA and becomes ea
// 03 00 00.
void PutWord(Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  // The byte is widened to unsigned before the shift; as a signed int, a byte of 0x80 or more
  // shifted by 24 would not fit.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// ---------------------------------------------------------------------------------------------
// Faults of the low-level file layer

struct Faults {
  // The state is static because the replacement calls are plain functions that get no object to
  // look it up in.
  static inline int64_t writeBudget = -1;  // bytes accepted before ENOSPC; -1 = no limit
  static inline bool failFsync = false;
  static inline bool failClose = false;

  static int64_t Write(int fd, const void* buffer, size_t length) {
    if (writeBudget == 0) {
      errno = ENOSPC;
      return -1;
    }
    // Accepts part of a block, as a filling disk does. With a budget of 21, a 16-byte header
    // leaves 5, the next write is cut to 5 bytes, and the one after that gets ENOSPC.
    if (writeBudget > 0 && static_cast<int64_t>(length) > writeBudget) {
      length = static_cast<size_t>(writeBudget);
    }
    int64_t done = SysFileRealCalls().write(fd, buffer, length);
    // The length was cut to the budget, so the budget stops exactly at 0 and cannot slip to -1,
    // which would mean no limit. An unlimited budget is left alone.
    if (done > 0 && writeBudget > 0) writeBudget -= done;
    return done;
  }
  static int Fsync(int fd) {
    if (failFsync) return errno = EIO, -1;
    return SysFileRealCalls().fsync(fd);
  }
  static int Close(int fd) {
    // The descriptor is really closed even when a failure is to be reported, so the failing case
    // leaks none.
    int result = SysFileRealCalls().close(fd);
    if (failClose) return errno = EIO, -1;
    return result;
  }
};

// Installs the faults above while alive.
class FaultScope {
 public:
  FaultScope(int64_t writeBudget, bool failFsync, bool failClose) {
    Faults::writeBudget = writeBudget;
    Faults::failFsync = failFsync;
    Faults::failClose = failClose;
    // Installed last, when the fault settings are already in place. The former table is kept so
    // that the destructor can bring it back.
    previous_ = SysFileSetCalls(&calls_);
  }
  ~FaultScope() {
    // Null selects the real calls again; any other table that was installed before is put back as
    // it was.
    SysFileSetCalls(previous_ == &SysFileRealCalls() ? nullptr : previous_);
    Faults::writeBudget = -1;
    Faults::failFsync = Faults::failClose = false;
  }

 private:
  // Reads go straight to the real call; only write, fsync and close can fail. The table is handed
  // over by address, so it is a member and lives as long as the scope.
  SysFileCalls calls_{SysFileRealCalls().read, Faults::Write, Faults::Fsync, Faults::Close};
  const SysFileCalls* previous_;
};

const char kFilePassword[] = "correct horse battery";

vqString Text(const std::string& text) { return vqString(text.c_str()); }

// ---------------------------------------------------------------------------------------------
// Output names

TEST(EncryptedFileName, Rule) {
  // Being static, the set can be used by the lambda without a capture, which keeps the lambda
  // convertible to a plain function pointer.
  static std::set<std::string> taken;
  auto isTaken = [](const char* path) { return taken.count(path) > 0; };
  // Each case gives the input name, the wanted extension and the names already present. An ending
  // of two or three letters is dropped and the extension added, then numbers are tried from 1:
  // with a.enc, a1.enc and a2.enc present, a.txt ends up as a3.enc. With overwrite set, a name
  // that is present is used all the same.
  struct Case {
    const char* input;
    const char* extension;
    bool overwrite;
    std::set<std::string> present;
    const char* expected;
  } cases[] = {
      {"crfile.dat", ".dat", true, {"crfile.dat"}, "crfile.dat"},
      {"a.txt", ".enc", false, {}, "a.enc"},
      {"a.txt", ".enc", false, {"a.txt", "a.enc"}, "a1.enc"},
      {"a.txt", ".enc", false, {"a.enc", "a1.enc", "a2.enc"}, "a3.enc"},
      {"a.db", ".enc", false, {}, "a.enc"},                      // two letters dropped too
      {"report.html", ".enc", false, {}, "report.html.enc"},     // four letters are kept
      {"notes", ".enc", false, {"notes.enc"}, "notes1.enc"},
      {"x.tar.gz", ".enc", false, {"x.tar.enc"}, "x1.tar.enc"},  // before the first '.'
      // A folder with a dot keeps its name: only the file-name part is cut or numbered.
      {"/h/my.d/c", ".enc", false, {}, "/h/my.d/c.enc"},
      {"/h/my.d/cfg", ".enc", false, {"/h/my.d/cfg.enc"}, "/h/my.d/cfg1.enc"},
      {"/h/my.dir/x.ab", ".enc", false, {"/h/my.dir/x.enc"}, "/h/my.dir/x1.enc"},
      {"key", "", false, {"key"}, "key1"},  // no dot at all: the number goes at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The predicate reads this set, so it has to be exchanged before the name is made.
    taken = c.present;
    vqString output;
    EXPECT_EQ(MakeEncryptedOutputName(Text(c.input), Text(c.extension), c.overwrite, &output,
                                      isTaken),
              E::kNone);
    EXPECT_STREQ(output.c_str(), c.expected);
  }
  // Starts with old text to show that a refusal empties the output name instead of leaving a
  // former one to be used by mistake.
  vqString output("stale");
  EXPECT_EQ(MakeEncryptedOutputName(vqString(), Text(".enc"), false, &output, isTaken),
            E::kNoInputName);
  EXPECT_TRUE(output.IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Writing and reading

TEST(EncryptedFile, HundredBytesUnderTheirOwnNameAndBack) {
  ScratchFolder folder;
  std::error_code ignored;
  const fs::path previous = fs::current_path();
  // A relative name of 10 characters makes the sealed name 10 + 29 = 39 bytes on any machine,
  // which the size and header checks below rely on.
  fs::current_path(folder.Path());  // the name goes into the file as given
  std::mt19937 rng(7);
  const Bytes data = RandomBytesFrom(rng, 100);
  WriteBytes("crfile.dat", FromText("old contents"));
  // The old file is readable by everyone, so the 0600 expected below proves that the new file does
  // not inherit its permissions.
  chmod("crfile.dat", 0644);

  vqEncryptedFile file;
  file.SetOverwrite(true);
  // The extension equals the one dropped from the input, so with overwrite set the output name is
  // the input name.
  file.SetExtension(".dat");
  ASSERT_EQ(file.EncryptToFile("crfile.dat", Buffer(data), vqString(kFilePassword)), 1)
      << file.ErrorText();
  EXPECT_STREQ(file.OutputName().c_str(), "crfile.dat");
  EXPECT_STREQ(file.ErrorText(), "");
  const Bytes written = ReadBytes("crfile.dat");
  fs::current_path(previous, ignored);

  ASSERT_EQ(written.size(), 207u);  // 68 + (10 + 29) + 100
  // Four little-endian words: version 1002 (ea 03), the check word 0xFEFE, mode 3, which applies
  // when none is set, and the sealed name's length 39 (0x27).
  EXPECT_EQ(ToHex(written.data(), 16), "ea030000fefe00000300000027000000");
  EXPECT_EQ(ModeBits(folder.File("crfile.dat")), 0600u);
  // A single entry means that no temporary file was left beside the result.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"crfile.dat"});
  EXPECT_EQ(file.OutputTotal(), 207u);
  EXPECT_EQ(file.DataTotal(), 100u);

  RefContents contents;
  std::string why;
  ASSERT_TRUE(RefReadFile(written, FromText(kFilePassword), &contents, &why)) << why;
  EXPECT_EQ(contents.name, "crfile.dat");
  EXPECT_EQ(contents.data, data);

  // Begins with 8 unrelated bytes, which the read has to replace, not append to.
  vqByteBuffer back(FromText("leftover").data(), 8);
  vqUInt32 version;
  // The file is opened by its full path although it stores the short name, so the stored name need
  // not match the path.
  ASSERT_EQ(file.DecryptFromFile(folder.File("crfile.dat").c_str(), &back, vqString(kFilePassword),
                                 &version),
            1)
      << file.ErrorText();
  EXPECT_EQ(version.Get(), 1002u);
  EXPECT_EQ(FromBuffer(back), data);
}

TEST(EncryptedFile, AgreesWithAnIndependentReaderAndWriter) {
  ScratchFolder folder;
  std::mt19937 rng(11);
  const Bytes password = FromText(kFilePassword);
  for (int mode = 1; mode <= 3; ++mode) {
    // 15, 16 and 17 lie around the 16-byte cipher block, 0 is a file with no data at all, and
    // 70001 is more than 64 KiB.
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 1000u, 70001u}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(size) + " bytes");
      const Bytes data = RandomBytesFrom(rng, size);
      // No file of this name is ever made: the data comes from the buffer, and the input name only
      // supplies the stored name and the basis of the output name.
      const std::string name = folder.File("m" + std::to_string(mode) + ".bin");

      vqEncryptedFile ours;
      ours.SetMode(mode);
      // All seven sizes of a mode share one output file. Without overwrite the second round would
      // write m11.enc instead of m1.enc.
      ours.SetOverwrite(true);
      ASSERT_EQ(ours.EncryptToFile(name.c_str(), Buffer(data), vqString(kFilePassword)), 1)
          << ours.ErrorText();
      const std::string output = ours.OutputName().c_str();
      // No extension was set, so this also fixes the default, .enc.
      EXPECT_EQ(output, folder.File("m" + std::to_string(mode) + ".enc"));
      RefContents contents;
      std::string why;
      ASSERT_TRUE(RefReadFile(ReadBytes(output), password, &contents, &why)) << why;
      // The input name is stored exactly as given, here with its folder, and not the output name.
      EXPECT_EQ(contents.name, name);
      EXPECT_EQ(contents.data, data);

      const size_t s = 4 * static_cast<size_t>(mode) + 4;
      // Now the other direction: the reference writes over the same file, with separate random
      // salts for the name and the data, and our reader has to open it.
      WriteBytes(output, RefWriteFile(mode, password, "theirs.txt", data,
                                     RandomBytesFrom(rng, s), RandomBytesFrom(rng, s)));
      vqByteBuffer back;
      vqUInt32 version;
      ASSERT_EQ(ours.DecryptFromFile(output.c_str(), &back, vqString(kFilePassword), &version), 1)
          << ours.ErrorText();
      EXPECT_EQ(FromBuffer(back), data);
      EXPECT_EQ(ours.DataTotal(), size);
    }
  }
}

// Both salts come from the injected source: with a fixed one the file is known byte for byte (each
// salt is the first S bytes of a fresh pool on that source, the fields' filler zero); null
// gives the system source back.
TEST(EncryptedFile, InjectedEntropyGivesAKnownFile) {
  ScratchFolder folder;
  const std::string name = folder.File("ekfile.dat");
  const Bytes data = FromText("the session key");
  for (int mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // Repeats what the writer does for one salt. The writer starts afresh for the second one, so
    // both salts are equal and the same bytes are passed twice to the reference below.
    RandomPool pool;
    pool.Init(FixedEntropy);
    Bytes salt(4 * static_cast<size_t>(mode) + 4);
    pool.Fetch(salt.data(), salt.size());
    pool.End();

    vqEncryptedFile file;
    file.SetMode(mode);
    file.SetOverwrite(true);
    file.SetExtension(".dat");
    file.SetEntropySource(FixedEntropy);
    ASSERT_EQ(file.EncryptToFile(name.c_str(), Buffer(data), vqString(kFilePassword)), 1)
        << file.ErrorText();
    EXPECT_EQ(ToHex(ReadBytes(name)),
              ToHex(RefWriteFile(mode, FromText(kFilePassword), name, data, salt, salt, 0)));

    file.SetEntropySource(nullptr);
    ASSERT_EQ(file.EncryptToFile(name.c_str(), Buffer(data), vqString(kFilePassword)), 1);
    const Bytes first = ReadBytes(name);
    // Name, data and password are unchanged, so only fresh salts can make the two files differ. A
    // writer still using the fixed source would produce the same bytes twice.
    ASSERT_EQ(file.EncryptToFile(name.c_str(), Buffer(data), vqString(kFilePassword)), 1);
    EXPECT_NE(first, ReadBytes(name));
  }
}

TEST(EncryptedFile, NumbersTheOutputInsteadOfReplacingAnotherFile) {
  ScratchFolder folder;
  WriteBytes(folder.File("a.txt"), FromText("plain"));
  WriteBytes(folder.File("a.enc"), FromText("someone else's"));
  vqEncryptedFile file;
  // Overwrite is off by default, so the name a.enc, which is taken, has to become a1.enc.
  ASSERT_EQ(file.EncryptToFile(folder.File("a.txt").c_str(), Buffer(FromText("secret")),
                               vqString(kFilePassword)),
            1)
      << file.ErrorText();
  EXPECT_EQ(std::string(file.OutputName().c_str()), folder.File("a1.enc"));
  EXPECT_EQ(ReadBytes(folder.File("a.enc")), FromText("someone else's"));
  EXPECT_EQ(ModeBits(folder.File("a1.enc")), 0600u);
}

// One stored file, damaged in every way that matters; each is refused with its own message and
// hands out nothing.
TEST(EncryptedFile, DamagedFilesAreRefused) {
  ScratchFolder folder;
  std::mt19937 rng(5);
  const Bytes password = FromText(kFilePassword);
  const Bytes data = RandomBytesFrom(rng, 2000);  // long enough for N = 1025 to fit the file
  const Bytes good = RefWriteFile(3, password, "creds.dat", data, RandomBytesFrom(rng, 16),
                                  RandomBytesFrom(rng, 16));
  // The damage below is placed relative to N, the sealed name's length, and L, the data length. N
  // is read back from the good file and confirmed as 9 name bytes plus 29.
  const size_t n = GetWord(good, 12);
  const size_t l = data.size();
  ASSERT_EQ(n, 9u + 29u);
  const std::string path = folder.File("creds.dat");
  const std::string macMismatch = "File MAC check error, Clib exception error code 55005";

  // Offsets in the file: N at 12, the sealed name at 16, L at 16 + N, the salt at 20 + N, the
  // verifier at 36 + N, the ciphertext at 52 + N and the tag at 52 + N + L. Verifier and tag sit
  // in 16-byte fields of which only the first 2 and 10 bytes count, so changed filler is accepted.
  struct Case {
    const char* what;
    // Some values are picked to catch narrow arithmetic. N = 0xFFFFFFF0 plus the 16 header bytes
    // wraps to 0 in 32 bits and would seem to fit, and mode 0x103 would pass as 3 if only its low
    // byte were looked at.
    std::function<void(Bytes*)> damage;
    // The code tells which check fired. L + 17 puts the end of the data one byte past the file, so
    // the file is incomplete; L - 1 leaves one byte over, so the length is bad. Cutting 6 bytes
    // leaves all 10 tag bytes but a short field, which is refused too. The huge N is reported as
    // incomplete, not as an invalid header, so the fit is tested before the limit of 1024.
    E code;
    std::string message;
    // The version is handed out once it is recognised, even when a later check fails. Files too
    // short to hold a header and unknown versions give 0, while the old version 1001 is reported
    // as it is.
    uint32_t version;
  } cases[] = {
      {"untouched", [](Bytes*) {}, E::kNone, "", 1002},
      {"tag filler changed", [&](Bytes* f) { (*f)[52 + n + l + 12] ^= 1; }, E::kNone, "", 1002},
      {"verifier filler changed", [&](Bytes* f) { (*f)[36 + n + 5] ^= 1; }, E::kNone, "", 1002},
      {"empty", [](Bytes* f) { f->clear(); }, E::kZeroLength, "Zero file length " + path, 0},
      {"15 bytes", [](Bytes* f) { f->erase(f->begin() + 15, f->end()); }, E::kBadLength,
       "Bad file length", 0},
      {"version 1001", [](Bytes* f) { PutWord(f, 0, 1001); }, E::kOldVersion, "", 1001},
      {"version 1003", [](Bytes* f) { PutWord(f, 0, 1003); }, E::kBadVersion, "Bad file version",
       0},
      {"check word", [](Bytes* f) { PutWord(f, 4, 0xFEFF); }, E::kBadCheckword,
       "Corrupt file bad checkword", 1002},
      {"N = 1025", [](Bytes* f) { PutWord(f, 12, 1025); }, E::kInvalidHeader,
       "Invalid file header", 1002},
      {"N past the end", [](Bytes* f) { PutWord(f, 12, 0xFFFFFFF0u); }, E::kIncomplete,
       "Incomplete or corrupt file", 1002},
      {"sealed name changed", [](Bytes* f) { (*f)[16 + 1 + 16 + 2] ^= 0x40; }, E::kNameDecrypt,
       "Decrypt file name error, \nClib exception error code 55005", 1002},
      {"L too large", [&](Bytes* f) { PutWord(f, 16 + n, static_cast<uint32_t>(l + 17)); },
       E::kIncomplete, "Incomplete or corrupt file", 1002},
      {"L of 4 GiB", [&](Bytes* f) { PutWord(f, 16 + n, 0xFFFFFFFFu); }, E::kIncomplete,
       "Incomplete or corrupt file", 1002},
      {"L one too small", [&](Bytes* f) { PutWord(f, 16 + n, static_cast<uint32_t>(l - 1)); },
       E::kBadLength, "Bad file length", 1002},
      {"trailing junk", [](Bytes* f) { f->push_back(0); }, E::kBadLength, "Bad file length",
       1002},
      {"tag cut short", [](Bytes* f) { f->erase(f->end() - 6, f->end()); }, E::kInvalidMac,
       "Invalid MAC value", 1002},
      {"verifier changed", [&](Bytes* f) { (*f)[36 + n] ^= 1; }, E::kDecryptInit,
       "Decrypt init error, Clib exception error code 55004", 1002},
      {"mode 4", [](Bytes* f) { PutWord(f, 8, 4); }, E::kDecryptInit,
       "Decrypt init error, Clib exception error code 55011", 1002},
      {"mode 0x103", [](Bytes* f) { PutWord(f, 8, 0x103); }, E::kDecryptInit,
       "Decrypt init error, Clib exception error code 55011", 1002},
      {"ciphertext byte changed", [&](Bytes* f) { (*f)[52 + n + 777] ^= 0x80; }, E::kMacMismatch,
       macMismatch, 1002},
      {"tag changed", [&](Bytes* f) { (*f)[52 + n + l + 9] ^= 1; }, E::kMacMismatch, macMismatch,
       1002},
  };
  vqEncryptedFile file;  // one object for every case: a failure must not spoil the next call
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    c.damage(&damaged);
    WriteBytes(path, damaged);
    vqByteBuffer output(FromText("stale").data(), 5);
    // 77 is no real version, so a result of 0 shows that the call itself cleared the value.
    vqUInt32 version(77u);
    const int result = file.DecryptFromFile(path.c_str(), &output, vqString(kFilePassword), &version);
    EXPECT_EQ(file.LastError(), c.code);
    EXPECT_EQ(std::string(file.ErrorText()), c.message);
    EXPECT_EQ(version.Get(), c.version);
    if (c.code == E::kNone) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(FromBuffer(output), data);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(output.Length(), 0u);
      // The caller's old contents (often an earlier secret) are wiped, not just hidden.
      EXPECT_EQ(Bytes(output.Data(), output.Data() + output.Capacity()),
                Bytes(output.Capacity(), 0));
    }
  }

  // A wrong password is caught by the name's verifier (this one's differs from the right one's).
  WriteBytes(path, good);
  const std::string wrong = "correct horse battery staple";
  // Derives what the wrong password gives with the sealed name's own salt, which follows the
  // block's leading byte at offset 16. Of the 66 derived bytes the last 2 are the verifier, stored
  // in the file at 33 and 34.
  const Bytes derived =
      RefPbkdf2(FromText(wrong), Bytes(good.begin() + 17, good.begin() + 33), 1000, 66);
  // If the two verifiers happened to agree, the password would only fail at the name's tag with
  // 55005, and the expected 55004 below would be wrong.
  ASSERT_NE(Bytes(derived.begin() + 64, derived.end()),
            Bytes(good.begin() + 33, good.begin() + 35));
  vqByteBuffer output;
  vqUInt32 version;
  EXPECT_EQ(file.DecryptFromFile(path.c_str(), &output, Text(wrong), &version), 0);
  EXPECT_EQ(file.LastError(), E::kNameDecrypt);
  EXPECT_STREQ(file.ErrorText(), "Decrypt file name error, \nClib exception error code 55004");

  struct Missing {
    const char* name;
    E code;
    std::string message;
  } missing[] = {
      {nullptr, E::kNullInputName, "Null input file name"},
      {"", E::kNullInputName, "Null input file name"},
      {"/nonexistent/creds.dat", E::kOpenInput, "Error opening /nonexistent/creds.dat"},
  };
  for (const Missing& m : missing) {
    EXPECT_EQ(file.DecryptFromFile(m.name, &output, vqString(kFilePassword), &version), 0);
    EXPECT_EQ(file.LastError(), m.code);
    EXPECT_EQ(std::string(file.ErrorText()), m.message);
  }
  // Linux lets a folder be opened for reading, so a valid descriptor alone does not show that
  // there is a file to read. The message is the same as for a path that does not exist.
  EXPECT_EQ(file.DecryptFromFile(folder.Path().c_str(), &output, vqString(kFilePassword), &version),
            0);
  EXPECT_EQ(std::string(file.ErrorText()), "Error opening " + folder.Path());
}

// Writes refused before any file is made.
TEST(EncryptedFile, RefusedWritesMakeNoFile) {
  ScratchFolder folder;
  const std::string name = folder.File("key.txt");
  // 1000 characters plus 29 bytes of sealing exceed the 1024 bytes that the reader accepts for a
  // sealed name, so such a file could be written but not opened again.
  const std::string longName = folder.File(std::string(1000, 'n'));
  struct Case {
    const char* what;
    // 259 is 256 + 3: it has to be refused as an int, because cut to 8 bits it would become the
    // valid mode 3.
    int mode;
    std::string name;
    std::string password;
    E code;
    std::string message;
  } cases[] = {
      {"7-byte password", 3, name, "1234567", E::kCryptInit,
       "Crypt init error, Clib exception error code 55002"},
      {"129-byte password", 3, name, std::string(129, 'p'), E::kCryptInit,
       "Crypt init error, Clib exception error code 55012"},
      {"mode 0", 0, name, kFilePassword, E::kCryptInit,
       "Crypt init error, Clib exception error code 55011"},
      {"mode 259", 259, name, kFilePassword, E::kCryptInit,
       "Crypt init error, Clib exception error code 55011"},
      {"no name", 3, "", kFilePassword, E::kNoInputName, "No input file is open"},
      {"name too long to read back", 3, longName, kFilePassword, E::kNameTooLong,
       "File name too long for header " + longName},
  };
  vqEncryptedFile file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode stays set in the object from call to call, so each case sets its own and the valid
    // write after the loop has to go back to 3.
    file.SetMode(c.mode);
    EXPECT_EQ(file.EncryptToFile(c.name.c_str(), Buffer(FromText("data")), Text(c.password)), 0);
    EXPECT_EQ(file.LastError(), c.code);
    EXPECT_EQ(std::string(file.ErrorText()), c.message);
    EXPECT_TRUE(folder.Names().empty());
  }
  file.SetMode(3);
  ASSERT_EQ(file.EncryptToFile(name.c_str(), Buffer(FromText("data")), vqString(kFilePassword)), 1)
      << file.ErrorText();
}

// A write that fails at any step leaves the old file as it was and nothing beside it.
TEST(EncryptedFile, FailedWriteLeavesTheOldFileWhole) {
  ScratchFolder folder;
  const std::string target = folder.File("secret.dat");
  const Bytes old = FromText("the previous contents");
  const Bytes data(300, 0x5A);
  // The length of the sealed name in the default mode 3, from which the write budgets are
  // computed.
  const size_t n = target.size() + 29;
  struct Case {
    const char* what;
    // Bytes accepted before the disk is full. A budget that ends where a field begins makes that
    // field's first write fail: 16 + n stops at the data length, 20 + n at the salt, 36 + n at the
    // verifier. The extra 5 and 100 bytes break off inside the sealed name and inside the data
    // instead.
    int64_t budget;
    // In the last two cases every byte is accepted and the error comes only from fsync or close.
    // The old file must survive these as well, so it may not be replaced before both have
    // succeeded.
    bool failFsync;
    bool failClose;
    E code;
    const char* message;
  } cases[] = {
      {"header", 0, false, false, E::kHeaderWrite, "Fatal HDR write error "},
      {"sealed name", 16 + 5, false, false, E::kHeaderWrite, "Fatal HDR write error "},
      {"data length", static_cast<int64_t>(16 + n), false, false, E::kSizeWrite,
       "Fatal buf size write error "},
      {"salt", static_cast<int64_t>(20 + n), false, false, E::kSaltWrite,
       "Fatal salt write error "},
      {"verifier", static_cast<int64_t>(36 + n), false, false, E::kVerifierWrite,
       "Fatal verifier write error "},
      {"data", static_cast<int64_t>(52 + n + 100), false, false, E::kBufferWrite,
       "Fatal file buf write error "},
      {"tag", static_cast<int64_t>(52 + n + 300), false, false, E::kMacWrite,
       "Fatal MAC write error "},
      {"fsync", -1, true, false, E::kSyncOutput, "Fatal file sync error "},
      {"close", -1, false, true, E::kSyncOutput, "Fatal file sync error "},
  };
  vqEncryptedFile file;
  file.SetOverwrite(true);
  file.SetExtension(".dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(target, old);
    {
      // The inner block ends the faults before the results are looked at.
      FaultScope faults(c.budget, c.failFsync, c.failClose);
      EXPECT_EQ(file.EncryptToFile(target.c_str(), Buffer(data), vqString(kFilePassword)), 0);
    }
    EXPECT_EQ(file.LastError(), c.code);
    EXPECT_EQ(std::string(file.ErrorText()), c.message + target);
    EXPECT_EQ(ReadBytes(target), old);
    // The unfinished replacement must be gone after each failure, whichever step failed.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"secret.dat"});
  }
  // The same object writes the file once the disk behaves again, and it reads back.
  ASSERT_EQ(file.EncryptToFile(target.c_str(), Buffer(data), vqString(kFilePassword)), 1)
      << file.ErrorText();
  vqByteBuffer back;
  vqUInt32 version;
  ASSERT_EQ(file.DecryptFromFile(target.c_str(), &back, vqString(kFilePassword), &version), 1)
      << file.ErrorText();
  EXPECT_EQ(FromBuffer(back), data);
}

TEST(EncryptedFile, ReplacementThatCannotBeRenamedIsRemoved) {
  ScratchFolder folder;
  const std::string target = folder.File("taken.dat");
  // All writing succeeds here and only the final rename fails, which is the one step the injected
  // faults do not reach.
  fs::create_directory(target);  // rename refuses to put a file over a folder
  vqEncryptedFile file;
  file.SetOverwrite(true);
  file.SetExtension(".dat");
  EXPECT_EQ(file.EncryptToFile(target.c_str(), Buffer(FromText("data")), vqString(kFilePassword)), 0);
  EXPECT_EQ(file.LastError(), E::kReplaceOutput);
  EXPECT_EQ(std::string(file.ErrorText()), "Error replacing " + target);
  EXPECT_TRUE(fs::is_directory(target));
  // The finished replacement has to be deleted as well, or an enciphered copy would stay behind
  // under a temporary name.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken.dat"});
}

TEST(EncryptedFile, FolderWithoutWritePermission) {
  ScratchFolder folder;
  const std::string locked = folder.File("locked");
  ASSERT_TRUE(fs::create_directory(locked));
  const std::string target = locked + "/secret.dat";
  const Bytes old = FromText("kept");
  WriteBytes(target, old);
  // Another user needs to pass through the outer folder to reach the locked one.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);  // nobody may read and enter it, not write in it
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);  // the file itself could be rewritten in place
  // Root is not held back by permission bits, so the write has to be tried as an unprivileged
  // user. The checks are joined into the returned bool, which is all that EXPECT_TRUE sees.
  EXPECT_TRUE(RunAsNobody([&target] {
    vqEncryptedFile file;
    file.SetOverwrite(true);
    file.SetExtension(".dat");
    return file.EncryptToFile(target.c_str(), Buffer(FromText("new")), vqString(kFilePassword)) == 0 &&
           file.LastError() == E::kOpenOutput &&
           std::string(file.ErrorText()) == "Error opening " + target;
  }));
  // The file itself was writable, so unchanged contents show that the writer did not fall back to
  // rewriting it in place when it could not create a new file.
  EXPECT_EQ(ReadBytes(target), old);
  // Entries can be removed only from a writable folder, so this lets the scratch folder be
  // cleared.
  chmod(locked.c_str(), 0755);
}

// The device operations refuse files that are not open, and the object recovers afterwards.
TEST(EncryptedFile, DeviceOperationsOnClosedFiles) {
  ScratchFolder folder;
  const std::string name = folder.File("k.bin");
  vqEncryptedFile file;
  file.SetOverwrite(true);
  ASSERT_EQ(file.EncryptToFile(name.c_str(), Buffer(FromText("data")), vqString(kFilePassword)), 1)
      << file.ErrorText();
  // The result is k.enc, not k.bin, and its name is copied now because the object is used for
  // further calls.
  const std::string output = file.OutputName().c_str();

  // Between calls the stream is idle, so a block cannot even be enciphered.
  uint8_t block[4] = {1, 2, 3, 4};
  // A block is enciphered before it is written, so with no stream started the cipher step fails
  // first and the error is kBufferCrypt, not a write error.
  EXPECT_FALSE(file.WriteBlock(block, sizeof block, kEncryptedFileWriteKey));
  EXPECT_EQ(file.LastError(), E::kBufferCrypt);
  // With the write key a read that finds no open file is an error, and the message names the input
  // of the last call. With the read key, further down, the same read returns true.
  EXPECT_FALSE(file.ReadBlock(block, sizeof block, kEncryptedFileWriteKey));
  EXPECT_EQ(file.LastError(), E::kInputNotReady);
  EXPECT_EQ(std::string(file.ErrorText()), name + " file not ready for reading");
  EXPECT_FALSE(file.ReadOk());
  EXPECT_TRUE(file.ReadBlock(block, sizeof block, kEncryptedFileReadKey));  // names nothing

  // The errors provoked above must not stick: the same object has to write and read a whole file
  // again.
  ASSERT_EQ(file.EncryptToFile(name.c_str(), Buffer(FromText("again")), vqString(kFilePassword)), 1)
      << file.ErrorText();
  vqByteBuffer back;
  vqUInt32 version;
  ASSERT_EQ(file.DecryptFromFile(output.c_str(), &back, vqString(kFilePassword), &version), 1)
      << file.ErrorText();
  EXPECT_EQ(FromBuffer(back), FromText("again"));
}

}  // namespace
