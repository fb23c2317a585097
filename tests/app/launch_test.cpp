/*
 * Checks how documents are opened: Launch runs the default opener or a named program,
 * OpenAsContentType uses the desktop's application for a type, and SplitProgramWords cuts a
 * program setting into words. The fixture points an AppGlobals at recording windows, so a box
 * becomes a recorded call, and uses recording programs, so a run leaves its path and arguments.
 * Some failures are told before Launch returns, others after the child has ended, from another
 * thread. Tests that expect no box therefore wait for the children to be reaped before they read
 * the messages.
 */
#include "app/launch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "support/platform/child_process.h"
#include "tests/common/recording_programs.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"

namespace {

using Kind = RecordingWindows::Kind;
using Strings = std::vector<std::string>;

std::string NotFound(const std::string& document) {
  return "ShellExecute Error: Document '" + document + "' not found\n";
}
std::string NoAssociation(const std::string& document) {
  return "ShellExecute Error: No association for file extension " + document + "\n";
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests compare against this count rather than zero, so children left from before the test are
    // not taken for its own. Waits use <= because those may also end meanwhile.
    baseline_ = ChildProcessesOutstanding();
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
  }
  void TearDown() override {
    // Every child Launch started is reaped once it ends.
    EXPECT_TRUE(WaitUntil([&] { return ChildProcessesOutstanding() <= baseline_; }));
  }

  // A document that exists.
  std::string Document(const std::string& name = "notes.txt") {
    const std::string path = documents_.File(name);
    WriteWhole(path, "text");
    return path;
  }
  // The application is either the default application text, in any case, or a command line whose
  // first word is the program.
  void Open(const std::string& document, const std::string& application) {
    Launch(app_, vqString(document.c_str()), vqString(application.c_str()));
  }
  // Waits until every child started so far is reaped, so that any outcome has been told.
  void AwaitChildren() {
    // A failed ASSERT here leaves only this helper; the calling test still runs on to its own
    // checks.
    ASSERT_TRUE(WaitUntil([&] { return ChildProcessesOutstanding() <= baseline_; }));
  }
  Strings Messages() const { return windows_.Texts(Kind::kMessage); }

  // Declared before app_, which holds a pointer to it, so it is destroyed after app_.
  RecordingWindows windows_;
  AppGlobals app_;
  RecordingPrograms programs_;
  ScratchFolder documents_;
  int baseline_ = 0;
};

TEST_F(LaunchTest, TheDefaultApplicationInAnyCaseRunsTheOpenerOnTheDocumentAlone) {
  programs_.Add(kDocumentOpener);
  const std::string document = Document("my notes.txt");
  const char* spellings[] = {"Windows default application", "WINDOWS DEFAULT APPLICATION",
                             "windows Default Application"};
  for (const char* spelling : spellings) Open(document, spelling);
  // Waiting for the runs makes their arguments readable; the separate wait for the children below
  // is needed before an empty message list proves anything, since an exit status can still bring a
  // box.
  ASSERT_TRUE(programs_.WaitForRuns(kDocumentOpener, 3));
  for (const RecordingPrograms::Run& run : programs_.Runs(kDocumentOpener)) {
    EXPECT_EQ(run.args, Strings{document});
  }
  AwaitChildren();
  EXPECT_TRUE(Messages().empty());
}

// The document is one argument and only text, whoever runs it: no shell ever sees it.
TEST_F(LaunchTest, ADocumentNameIsNeverSplitNorRunAsACommand) {
  programs_.Add(kDocumentOpener);
  const std::string viewer = programs_.Add("my viewer");
  // Two places to look: the local name would make a shell create x in the working directory, the
  // address would make it create this full path.
  const std::string marker = documents_.File("x");
  // A leftover x would look like a command that ran, so the test stops before it starts anything.
  ASSERT_FALSE(PathExists("x"));
  const std::string local = Document("a b; touch x $(id)");
  const std::string address = "https://example.org/a b; touch " + marker + " $(id)";
  Open(local, kDefaultApplicationText);
  Open(address, kDefaultApplicationText);
  Open(local, "\"" + viewer + "\"");
  Open(address, "\"" + viewer + "\"");
  ASSERT_TRUE(programs_.WaitForRuns(kDocumentOpener, 2));
  ASSERT_TRUE(programs_.WaitForRuns("my viewer", 2));
  std::vector<Strings> opened;
  // Runs without a name covers both programs. Each document must turn up twice as a sole argument,
  // once from the opener and once from the viewer, in whatever order they ran.
  for (const RecordingPrograms::Run& run : programs_.Runs()) opened.push_back(run.args);
  for (const std::string& document : {local, address}) {
    EXPECT_EQ(std::count(opened.begin(), opened.end(), Strings{document}), 2) << document;
  }
  AwaitChildren();
  EXPECT_FALSE(PathExists("x"));
  EXPECT_FALSE(PathExists(marker));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LaunchTest, AMissingLocalDocumentIsReportedAtOnceAndNothingRuns) {
  programs_.Add(kDocumentOpener);
  const std::string missing = documents_.File("gone.pdf");
  Open(missing, kDefaultApplicationText);
  // Read without waiting: the box must already be there when Launch returns.
  EXPECT_EQ(Messages(), Strings{NotFound(missing)});
  EXPECT_EQ(ChildProcessesOutstanding(), baseline_);
  EXPECT_TRUE(programs_.Runs().empty());
}

// Addresses are the opener's to judge: they are passed on unchecked.
TEST_F(LaunchTest, AddressesArePassedOnUnchecked) {
  programs_.Add(kDocumentOpener);
  // The mailto addresses have no slashes and one is in capitals, and the file address names a path
  // that does not exist, so a check for a local file would refuse them.
  const Strings addresses = {"https://example.org/help", "mailto:someone@example.org",
                             "MAILTO:Someone@example.org", "file:///nowhere/at/all"};
  for (const std::string& address : addresses) Open(address, kDefaultApplicationText);
  ASSERT_TRUE(programs_.WaitForRuns(kDocumentOpener, addresses.size()));
  Strings opened;
  for (const RecordingPrograms::Run& run : programs_.Runs(kDocumentOpener)) {
    ASSERT_EQ(run.args.size(), 1u);
    opened.push_back(run.args[0]);
  }
  // The openers run side by side and may record in any order, so both lists are sorted. The
  // comparison is by exact bytes, so the capitals in MAILTO must survive.
  std::sort(opened.begin(), opened.end());
  Strings expected = addresses;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  AwaitChildren();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LaunchTest, TheOpenersExitStatusGivesTheBox) {
  const std::string document = Document();
  struct Case {
    int exitCode;
    std::string message;  // empty: no box
  };
  // The document exists throughout, so the box for status 2 comes from the opener's exit and not
  // from the check made before launching. Statuses 1 and 5 are told by number, 3 and 4 share one
  // text.
  const Case cases[] = {
      {0, ""},
      {1, "ShellExecute Error: Error 1 while opening document " + document + "\n"},
      {2, NotFound(document)},
      {3, NoAssociation(document)},
      {4, NoAssociation(document)},
      {5, "ShellExecute Error: Error 5 while opening document " + document + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    windows_.Clear();
    programs_.Add(kDocumentOpener, c.exitCode);
    Open(document, kDefaultApplicationText);
    // The child must be gone before the messages are read, and before the next round clears them
    // and installs an opener with another status.
    AwaitChildren();
    EXPECT_EQ(Messages(), c.message.empty() ? Strings{} : Strings{c.message});
  }
}

TEST_F(LaunchTest, NoOpenerInstalledMeansNoAssociation) {
  const std::string document = Document();
  Open(document, kDefaultApplicationText);
  // No opener was added, so there is no child to wait for and the box is due by the time Launch
  // returns.
  EXPECT_EQ(Messages(), Strings{NoAssociation(document)});
}

// An opener still running at the bound has done its work (a viewer it became); what it says later
// is not a failure to open.
TEST_F(LaunchTest, AnOpenerStillRunningAtTheBoundCountsAsSuccess) {
  app_.waits.launchBoundMs = 100;
  // Status 4 would give the no-association box if it came within the 100 ms bound; this opener
  // runs well past it.
  programs_.Add(kDocumentOpener, 4, 1.0);
  Open(Document(), kDefaultApplicationText);
  AwaitChildren();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LaunchTest, ANamedProgramGetsItsOwnWordsAndTheDocument) {
  const std::string viewer = programs_.Add("my viewer");
  programs_.Add("plain");
  const std::string document = Document("a file.txt");
  Open(document, "\"" + viewer + "\" --x");
  // The blanks at both ends add no words, while the empty quotes do: the program gets -a, two
  // words, an empty argument and then the document.
  Open(document, "  plain\t-a  \"two words\" \"\" ");
  ASSERT_TRUE(programs_.WaitForRuns("my viewer", 1));
  ASSERT_TRUE(programs_.WaitForRuns("plain", 1));
  const RecordingPrograms::Run run = programs_.Runs("my viewer")[0];
  EXPECT_EQ(run.path, viewer);
  EXPECT_EQ(run.args, (Strings{"--x", document}));
  EXPECT_EQ(programs_.Runs("plain")[0].args, (Strings{"-a", "two words", "", document}));
  AwaitChildren();
  EXPECT_TRUE(Messages().empty());
}

// A named program's exit status is not examined; one that cannot start is reported.
TEST_F(LaunchTest, ANamedProgramThatCannotStartIsReported) {
  programs_.Add("failing viewer", 9);
  Open(Document(), "\"failing viewer\"");
  ASSERT_TRUE(programs_.WaitForRuns("failing viewer", 1));
  AwaitChildren();
  EXPECT_TRUE(Messages().empty());

  Open(Document(), "quorin-no-such-viewer --x");
  Open(Document(), "\"" + documents_.File("nowhere") + "/viewer\"");
  Open(Document(), "   ");
  // None of the three starts a child, so the boxes come in call order. The first two name just the
  // program, without quotes or arguments; a setting of blanks has no first word, so its three
  // blanks are shown as they are.
  EXPECT_EQ(Messages(), (Strings{"Cannot start quorin-no-such-viewer\n",
                                 "Cannot start " + documents_.File("nowhere") + "/viewer\n",
                                 "Cannot start    \n"}));
}

// A worker never shows a box itself: every box goes through the windows, from whatever thread.
TEST_F(LaunchTest, BoxesFromAWorkerAndFromTheWatchReachTheWindows) {
  // The missing document is told on the worker's own thread, inside Launch. The existing one is
  // told once the opener has exited with 2, which may be after the worker has ended, hence the
  // wait for two messages after the join.
  programs_.Add(kDocumentOpener, 2);
  const std::string document = Document();
  const std::string missing = documents_.File("missing");
  std::thread::id worker;
  std::thread thread([&] {
    worker = std::this_thread::get_id();
    Open(missing, kDefaultApplicationText);
    Open(document, kDefaultApplicationText);
  });
  thread.join();
  ASSERT_TRUE(windows_.WaitForCount(Kind::kMessage, 2));
  const std::vector<RecordingWindows::Call> calls = windows_.CallsOf(Kind::kMessage);
  EXPECT_EQ(calls[0].text, NotFound(missing));
  EXPECT_EQ(calls[0].thread, worker);
  EXPECT_EQ(calls[1].text, NotFound(document));
  EXPECT_NE(calls[1].thread, std::this_thread::get_id());
}

// The outcome of a launch still pending when its AppGlobals goes is shown to nobody (and touches
// nothing of the AppGlobals that is gone).
TEST_F(LaunchTest, AnOutcomeAfterItsAppGlobalsWentIsDropped) {
  programs_.Add(kDocumentOpener, 1, 0.3);
  // Outlives the AppGlobals below, so a box shown too late would still be recorded here.
  RecordingWindows late;
  {
    AppGlobals owner;
    owner.windows = &late;
    Launch(owner, vqString(Document().c_str()), vqString(kDefaultApplicationText));
    // The opener must be running before the block ends; it then exits with 1, a status that would
    // otherwise give a box, after owner is gone.
    ASSERT_TRUE(programs_.WaitForRuns(kDocumentOpener, 1));
  }
  AwaitChildren();
  EXPECT_TRUE(late.Texts(Kind::kMessage).empty());
}

// The process's value of `name`, or "(unset)".
std::string EnvironmentValue(const char* name) {
  // The text is copied into the returned string, as getenv's pointer may not survive a later
  // change to the environment.
  const char* value = getenv(name);
  return value != nullptr ? value : "(unset)";
}

// A received file goes to the desktop's application for the type it was checked as, with its path
// as the one argument; a type no application takes gives the box, with the name on one line. The
// test's desktop folder leaves the process's environment as it was.
TEST_F(LaunchTest, AContentTypeOpensWithTheDesktopsApplicationForIt) {
  const std::string dataHome = EnvironmentValue("XDG_DATA_HOME");
  const std::string configHome = EnvironmentValue("XDG_CONFIG_HOME");
  programs_.AddDesktopViewer();
  EXPECT_EQ(EnvironmentValue("XDG_DATA_HOME"), dataHome);
  EXPECT_EQ(EnvironmentValue("XDG_CONFIG_HOME"), configHome);
  // With an opener in place, a wrong fallback to it would be recorded and raise the run count
  // checked at the end above 1.
  programs_.Add(kDocumentOpener);
  const std::string document = Document("report; rm -rf ~.pdf");
  OpenAsContentType(app_, vqString(document.c_str()), vqString("application/pdf"));
  ASSERT_TRUE(programs_.WaitForRuns(RecordingPrograms::kDesktopViewer, 1));
  EXPECT_EQ(programs_.Runs(RecordingPrograms::kDesktopViewer)[0].args, Strings{document});

  // The three bytes are one character, U+202E, which reverses the display order of text; the box
  // shows a single ? for it.
  const std::string odd = Document("odd\xE2\x80\xAE" "txt.dat");
  OpenAsContentType(app_, vqString(odd.c_str()), vqString("application/x-quorin-nothing"));
  EXPECT_EQ(Messages(), Strings{NoAssociation(documents_.File("odd?txt.dat"))});
  EXPECT_EQ(programs_.Runs().size(), 1u);
}

// An application the desktop cannot start is told by its name and the desktop's reason.
TEST_F(LaunchTest, AnApplicationThatCannotStartIsToldWithTheDesktopsReason) {
  programs_.AddDesktopViewer();
  const std::string document = Document("report.pdf");
  OpenAsContentType(app_, vqString(document.c_str()),
                    vqString(RecordingPrograms::kUnstartableType));
  const Strings messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string told = messages[0];
  const std::string start = std::string("Cannot start ") + RecordingPrograms::kUnstartableName;
  // The two extra characters are the colon and blank that come before the desktop's reason.
  EXPECT_EQ(told.substr(0, start.size() + 2), start + ": ") << told;
  EXPECT_NE(told.find(RecordingPrograms::kMissingFolderName), std::string::npos) << told;
  // The first newline is also the last character, so the reason cannot spread the box over more
  // lines.
  EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
  EXPECT_TRUE(programs_.Runs().empty());
}

TEST(SplitProgramWordsTest, BlanksSplitAndQuotesGroup) {
  struct Case {
    const char* value;
    Strings words;
  };
  // Quotes may open inside a word, so a"b c"d gives ab cd; an unclosed quote runs to the end.
  // Single quotes, semicolons, backquotes and $( ) are plain characters, since no shell reads the
  // words.
  const Case cases[] = {
      {"viewer", {"viewer"}},
      {"  viewer   -a\t-b  ", {"viewer", "-a", "-b"}},
      {"\"/opt/my viewer/run\" --x", {"/opt/my viewer/run", "--x"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unclosed quote", {"unclosed quote"}},
      {"semi;colon $(id) `x` 'q'", {"semi;colon", "$(id)", "`x`", "'q'"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Strings words;
    for (const vqString& word : SplitProgramWords(c.value)) words.emplace_back(word.c_str());
    EXPECT_EQ(words, c.words);
  }
  EXPECT_TRUE(SplitProgramWords(nullptr).empty());
}

}  // namespace
