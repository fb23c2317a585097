// The invitation recipients as the panel shows them, over a real stored list in a scratch folder:
// one entry per nickname in its stored form, the store steps of Add and Remove, and what a
// failed store or no list leaves shown.
#include "dialogs/recipient_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "app/lists/open_database.h"
#include "support/files/name_compare.h"
#include "tests/common/fail_writes.h"
#include "tests/common/faulty_system.h"
#include "tests/common/scratch_folder.h"

namespace {

using Lines = std::vector<std::string>;
using AddResult = RecipientList::AddResult;

// Keeps the order of the entries, so a comparison with the expected lines checks their order as
// well as their text.
Lines LinesOf(const RecipientList& list) {
  Lines lines;
  for (const RecipientEntry& entry : list.Entries()) {
    lines.push_back(RecipientList::Line(entry).c_str());
  }
  return lines;
}

// Two views of the same data are compared: list_ is what an open panel holds after each step,
// while StoredLines() reads db_ into a new list. A test that expects both to agree checks both,
// and the failure tests show where they part.
class RecipientListTest : public ::testing::Test {
 protected:
  RecipientListTest() { app_.SetDefaults(); }
  ~RecipientListTest() override {
    // Closes the database before the name setting changes, so it is never open under a setting
    // other than the one its test used.
    db_.reset();
    // This variable lives outside the fixture, so a value left behind would carry over into later
    // tests.
    vqCaseSensitiveNames = 1;
  }

  // Opened here and not in the constructor because a fatal assertion returns from its function,
  // which a constructor does not allow. A failure here also keeps the test body from running with
  // a null db_.
  void SetUp() override { ASSERT_TRUE(Reopen()); }

  // Closes the list and opens it again from its files, as the next start does.
  bool Reopen() {
    // The old handle is passed into the call and the result takes its place, so db_ is null after
    // a failed opening. list_ is not refilled and keeps its lines.
    db_ = OpenDatabase(app_, vqString(folder_.File("maillist_db.ihx").c_str()), std::move(db_),
                       0);
    return db_ != nullptr;
  }
  // The lines a panel filled from the stored list shows.
  Lines StoredLines() {
    // A new list holds nothing from earlier steps, so its lines can come only from db_.
    RecipientList fresh;
    fresh.Fill(db_.get());
    return LinesOf(fresh);
  }
  AddResult Add(const char* nickname, const char* address) {
    return list_.Add(db_.get(), vqString(nickname), vqString(address));
  }
  // The raw bytes of the two files let a test show that a step wrote nothing, which the lines
  // alone could not tell from a rewrite with equal content.
  std::vector<uint8_t> DataBytes() const { return ReadBytes(folder_.File("maillist_db.ihd")); }
  std::vector<uint8_t> IndexBytes() const { return ReadBytes(folder_.File("maillist_db.ihx")); }

  // Members are destroyed in reverse order, so the folder outlasts the database whose files lie in
  // it, and app_ outlasts db_, which was opened with it.
  ScratchFolder folder_;
  AppGlobals app_;
  std::unique_ptr<vqIndexedDatabase> db_;
  RecipientList list_;
};

// Blanks and tabs around both texts are cut before storing, and the shown line has the same
// trimmed form as the one read back after reopening.
TEST_F(RecipientListTest, ANewEntryIsStoredTrimmedAndShownOnce) {
  EXPECT_EQ(Add("  Ann ", " ann@example.test\t"), AddResult::kStored);
  EXPECT_EQ(LinesOf(list_), Lines({"Ann - ann@example.test"}));
  ASSERT_TRUE(Reopen());
  EXPECT_EQ(StoredLines(), Lines({"Ann - ann@example.test"}));
}

// The second Add still reports kStored, since the entry is in the list as asked, but neither the
// data file nor the index changes.
TEST_F(RecipientListTest, AnIdenticalAddWritesNothingAndAddsNoSecondLine) {
  ASSERT_EQ(Add("Ann", "ann@example.test"), AddResult::kStored);
  const std::vector<uint8_t> data = DataBytes();
  const std::vector<uint8_t> index = IndexBytes();
  EXPECT_EQ(Add("Ann", "ann@example.test"), AddResult::kStored);
  EXPECT_EQ(LinesOf(list_), Lines({"Ann - ann@example.test"}));
  EXPECT_EQ(DataBytes(), data);
  EXPECT_EQ(IndexBytes(), index);
}

// "bob" finds the entry "Bob": the nickname keeps its stored spelling and only the address is
// replaced. The open list moves the changed line to the end, after Cy, while a list filled from
// the store has Bob before Cy again.
TEST_F(RecipientListTest, AnotherLetterCaseReplacesTheLineWithTheStoredNickname) {
  ASSERT_EQ(Add("Bob", "bob@old.example.test"), AddResult::kStored);
  ASSERT_EQ(Add("Cy", "cy@example.test"), AddResult::kStored);
  EXPECT_EQ(Add("bob", "bob@new.example.test"), AddResult::kStored);
  EXPECT_EQ(LinesOf(list_), Lines({"Cy - cy@example.test", "Bob - bob@new.example.test"}));
  ASSERT_TRUE(Reopen());
  EXPECT_EQ(StoredLines(), Lines({"Bob - bob@new.example.test", "Cy - cy@example.test"}));
}

// Both adds end up under the same default nickname, so the second replaces the address of the
// first instead of adding a line.
TEST_F(RecipientListTest, EmptyNicknamesAreStoredAsTheDefaultOne) {
  EXPECT_EQ(Add("", "anon@example.test"), AddResult::kStored);
  EXPECT_EQ(Add("   ", "other@example.test"), AddResult::kStored) << "blanks only, the same";
  EXPECT_EQ(LinesOf(list_), Lines({"QuorinClient - other@example.test"}));
  EXPECT_EQ(StoredLines(), Lines({"QuorinClient - other@example.test"}));
}

// An address of blanks, tabs or line ends alone counts as empty. The refusal comes before anything
// is written or shown, so no line for Bob appears and the data file keeps its bytes.
TEST_F(RecipientListTest, AnEmptyAddressIsRefusedAndChangesNothing) {
  ASSERT_EQ(Add("Ann", "ann@example.test"), AddResult::kStored);
  const std::vector<uint8_t> data = DataBytes();
  for (const char* address : {"", "   ", "\t\n"}) {
    EXPECT_EQ(Add("Bob", address), AddResult::kRefused) << '"' << address << '"';
  }
  EXPECT_EQ(LinesOf(list_), Lines({"Ann - ann@example.test"}));
  EXPECT_EQ(DataBytes(), data);
}

TEST_F(RecipientListTest, LongTextsAreShownAsStored) {
  const std::string nickname(300, 'n');
  // 250 letters and the 13 characters of "@example.test" make 263, so the cut at 255 keeps only
  // "@exam" of the ending. The nickname is cut from 300 to 255 in the same way.
  const std::string address = std::string(250, 'a') + "@example.test";
  RecipientEntry shown;
  // The last argument receives the entry as stored, so the caller gets the shortened nickname and
  // not the one it passed.
  ASSERT_EQ(list_.Add(db_.get(), vqString(nickname.c_str()), vqString(address.c_str()), &shown),
            AddResult::kStored);
  const std::string line = std::string(255, 'n') + " - " + address.substr(0, 255);
  EXPECT_EQ(std::string(shown.nickname.c_str()), nickname.substr(0, 255));
  EXPECT_EQ(LinesOf(list_), Lines({line}));
  EXPECT_EQ(StoredLines(), Lines({line}));
}

// "Team - Sales" contains the separator of the line itself, so its line could not be split back
// into nickname and address with certainty. Remove therefore takes the entry and not its text.
TEST_F(RecipientListTest, RemoveTakesTheEntryTheLineCarriesHyphensAndBlanksIncluded) {
  ASSERT_EQ(Add("Anne", "anne-marie@example.test"), AddResult::kStored);
  ASSERT_EQ(Add("Team - Sales", "sales team@example.test"), AddResult::kStored);
  ASSERT_EQ(Add("Zed", "zed@example.test"), AddResult::kStored);
  // A copy, because each removal changes the list: shown[1] still means "Team - Sales" after the
  // first entry is gone.
  const std::vector<RecipientEntry> shown = list_.Entries();
  EXPECT_EQ(list_.Remove(db_.get(), shown[0]), ListRemoval::kRemoved);
  EXPECT_EQ(list_.Remove(db_.get(), shown[1]), ListRemoval::kRemoved);
  EXPECT_EQ(LinesOf(list_), Lines({"Zed - zed@example.test"}));
  ASSERT_TRUE(Reopen());
  EXPECT_EQ(StoredLines(), Lines({"Zed - zed@example.test"}));
}

// The two results differ: kNotFound means the open store has no such entry, kNotRemoved that there
// was no store to ask. In both cases Ann stays shown and stored.
TEST_F(RecipientListTest, RemovingWhatIsNotStoredChangesNothing) {
  ASSERT_EQ(Add("Ann", "ann@example.test"), AddResult::kStored);
  const RecipientEntry stranger{vqString("Nobody"), vqString("nobody@example.test")};
  EXPECT_EQ(list_.Remove(db_.get(), stranger), ListRemoval::kNotFound);
  EXPECT_EQ(list_.Remove(nullptr, list_.Entries()[0]), ListRemoval::kNotRemoved) << "no list open";
  EXPECT_EQ(LinesOf(list_), Lines({"Ann - ann@example.test"}));
  EXPECT_EQ(StoredLines(), Lines({"Ann - ann@example.test"}));
}

// Without a store the list applies the same rules by itself: one entry per nickname whatever its
// letter case, and texts cut at 255. As there is no stored spelling to keep, "ANN" replaces "Ann"
// as typed. The final check shows that nothing reached db_, which is open all the while.
TEST_F(RecipientListTest, WithoutAListTheLinesAreShownOnly) {
  const std::string nickname(300, 'x');
  EXPECT_EQ(list_.Add(nullptr, vqString("Ann"), vqString("ann@example.test")),
            AddResult::kNoDatabase);
  EXPECT_EQ(list_.Add(nullptr, vqString("ANN"), vqString("ann@new.example.test")),
            AddResult::kNoDatabase);
  EXPECT_EQ(list_.Add(nullptr, vqString(nickname.c_str()), vqString("x@example.test")),
            AddResult::kNoDatabase);
  EXPECT_EQ(LinesOf(list_), Lines({"ANN - ann@new.example.test",
                                   std::string(255, 'x') + " - x@example.test"}));
  EXPECT_EQ(StoredLines(), Lines());
}

TEST_F(RecipientListTest, AFailedStoreStillShowsTheLine) {
  ASSERT_EQ(Add("Ann", "ann@example.test"), AddResult::kStored);
  {
    // The write failures are confined to this block, so the reopening below reads the files under
    // normal conditions.
    FailWritesAfter failing(0);
    EXPECT_EQ(Add("Bob", "bob@example.test"), AddResult::kStoreFailed);
    EXPECT_EQ(Add("ann", "ann@new.example.test"), AddResult::kStoreFailed);
  }
  // The panel shows what was typed, including the new spelling "ann", while the reopened file
  // still has only the first Ann.
  EXPECT_EQ(LinesOf(list_), Lines({"Bob - bob@example.test", "ann - ann@new.example.test"}));
  ASSERT_TRUE(Reopen());
  EXPECT_EQ(StoredLines(), Lines({"Ann - ann@example.test"}));
}

// The names are added out of order, so the sorted lines must come from Fill. It returns the number
// of entries read, and with no database it returns 0 and empties the list instead of leaving old
// lines standing.
TEST_F(RecipientListTest, FillReadsTheStoredEntriesInNameOrderAndReplacesTheOldOnes) {
  for (const char* name : {"charlie", "Alpha", "bravo"}) {
    ASSERT_EQ(Add(name, (std::string(name) + "@example.test").c_str()), AddResult::kStored);
  }
  EXPECT_EQ(list_.Fill(db_.get()), 3);
  EXPECT_EQ(LinesOf(list_), Lines({"Alpha - Alpha@example.test", "bravo - bravo@example.test",
                                   "charlie - charlie@example.test"}));
  EXPECT_EQ(list_.Fill(nullptr), 0);
  EXPECT_EQ(LinesOf(list_), Lines());
}

// A removal that did not end cleanly leaves the list as the file holds it: after a failed flush
// the entry is gone from the file, and from the list; one another instance removed first is
// gone from the list too.
TEST_F(RecipientListTest, AfterAFailedRemovalTheListShowsWhatIsStored) {
  ASSERT_EQ(Add("Ann", "ann@example.test"), AddResult::kStored);
  ASSERT_EQ(Add("Bob", "bob@example.test"), AddResult::kStored);
  ASSERT_EQ(Add("Cy", "cy@example.test"), AddResult::kStored);
  // Copied before the removals, so the indexes below keep meaning Ann and Bob while the list
  // shrinks.
  const std::vector<RecipientEntry> shown = list_.Entries();
  {
    FaultySystem faults;
    FaultySystem::failFsync = true;
    // Ann's removal was carried out and only the flush failed, hence a result of its own between
    // removed and not removed.
    EXPECT_EQ(list_.Remove(db_.get(), shown[0]), ListRemoval::kRemovedNotSaved);
    FaultySystem::failFsync = false;
  }
  EXPECT_EQ(LinesOf(list_), StoredLines());
  EXPECT_EQ(LinesOf(list_), Lines({"Bob - bob@example.test", "Cy - cy@example.test"}));

  // list_ still shows Bob while this second list removes him. The later Remove finds nothing in
  // the store, yet Bob's line must go, because the list follows what is stored.
  RecipientList other;  // another panel (or instance) on the same list
  other.Fill(db_.get());
  ASSERT_EQ(other.Remove(db_.get(), shown[1]), ListRemoval::kRemoved);
  EXPECT_EQ(list_.Remove(db_.get(), shown[1]), ListRemoval::kNotFound);
  EXPECT_EQ(LinesOf(list_), Lines({"Cy - cy@example.test"}));
}

}  // namespace
