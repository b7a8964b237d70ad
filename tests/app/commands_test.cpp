// The command line and the save editor, on real store files in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "Commands.h"
#include "TempFolder.h"
#include "core/Log.h"
#include "store/SaveStore.h"

namespace hollowmere {
namespace {

namespace fs = std::filesystem;

// Runs Main inside the test process with string streams in place of the console. GoogleTest makes
// a new fixture for each test, so no test sees the folder or output of another.
class Commands : public ::testing::Test {
 protected:
  // The whole command line, as the executable gets it.
  int Cli(std::vector<std::string> args, std::string stdinText = {}) {
    // The name goes in before the pointers are taken: argv points into the strings of `args`,
    // which must not change from then on.
    args.insert(args.begin(), "hollowmere");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::istringstream in(stdinText);
    // Emptied at each call, so out_ and err_ hold the last command's output only and must be
    // checked before the next one.
    out_.str({});
    err_.str({});
    return Main(static_cast<int>(argv.size()), argv.data(), in, out_, err_, false);
  }
  int Save(std::vector<std::string> args, bool prefs = false) {
    args.insert(args.begin(), {"save", "--data", (dir_ / "data").string()});
    // Puts the flag right after `save`, giving `save --prefs --data DIR list`: both belong to
    // `save` and stand before its own command.
    if (prefs) args.insert(args.begin() + 1, "--prefs");
    return Cli(args);
  }

  // A name of its own: the same test may run in another build tree at the same time.
  test::TempFolder temp_{"hm-commands"};
  // Members are initialised in the order of their declaration, so temp_ has to stay above dir_.
  const fs::path dir_ = temp_.path();
  std::ostringstream out_, err_;
};

TEST_F(Commands, SaveEditorWritesTypedValuesAndReadsThemBack) {
  EXPECT_EQ(Save({"list"}), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_FALSE(fs::exists(dir_ / "data")) << "looking made the data folder";

  EXPECT_EQ(Save({"set", "Coins", "25"}), 0) << err_.str();
  EXPECT_EQ(Save({"set", "AudioSFX", "0.5"}), 0) << err_.str();
  EXPECT_EQ(Save({"set", "Lifes", "-3"}), 0) << err_.str();
  // A point alone makes the value a float, and it is listed as 2.0.
  EXPECT_EQ(Save({"set", "CameraSens", "2."}), 0) << err_.str();
  EXPECT_EQ(Save({"list"}), 0);
  // Sorted by name, not in the order of the writes above.
  EXPECT_EQ(out_.str(), "AudioSFX float 0.5\nCameraSens float 2.0\nCoins int 25\nLifes int -3\n");
  EXPECT_EQ(Save({"get", "Lifes"}), 0);
  EXPECT_EQ(out_.str(), "-3\n");
  // Names are case-sensitive. A missing value gives 1, unlike the 2 for a value that cannot be
  // taken.
  EXPECT_EQ(Save({"get", "coins"}), 1);
  EXPECT_NE(err_.str().find("no value under \"coins\""), std::string::npos) << err_.str();

  // The two long numbers lie one step outside the 32-bit range, 2147483647 and -2147483648, and
  // must not fall back to a float. Exponents, hexadecimal, empty text and a second point are
  // refused as well.
  for (const char* bad : {"abc", "2147483648", "-2147483649", "1e5", "", "0x10", "1.5.2"}) {
    // The `--` ends the options, so a value that starts with a minus is read as a value.
    EXPECT_EQ(Save({"set", "Coins", "--", bad}), 2) << bad;
    EXPECT_NE(err_.str().find("neither a 32-bit int nor a float"), std::string::npos) << bad << ": " << err_.str();
  }
  EXPECT_EQ(Save({"get", "Coins"}), 0);
  EXPECT_EQ(out_.str(), "25\n");  // no refused value was written

  EXPECT_EQ(Save({"set", "PASSED", "0.5"}, true), 2);
  EXPECT_NE(err_.str().find("ints only"), std::string::npos);
  EXPECT_EQ(Save({"set", "PASSED", "1"}, true), 0);
  EXPECT_EQ(Save({"list"}, true), 0);
  EXPECT_EQ(out_.str(), "PASSED int 1\n");
  EXPECT_EQ(Save({"get", "PASSED"}), 1);  // the other store
}

// Maps each file name to its whole content, so comparing two results shows a file added, removed,
// renamed or rewritten. It does not go into subfolders, and the folder must exist or the iterator
// throws.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    out[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

TEST_F(Commands, LookingAtSavesNeverCreatesNorMovesAFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& data)> make;
    int exit;             // of both list and get
    const char* listed;   // what list prints
    const char* message;  // in the error output when exit is 1
  };
  const std::vector<Case> cases = {
      // A crash left the acknowledged writes in the -wal and no -shm: reading must not make one.
      {"store with its -wal",
       [](const fs::path& data) {
         // The live store sits beside the data folder, not in it, so its files stay out of the
         // snapshots compared below.
         const fs::path live = data.parent_path() / "live";
         hm::Log log;
         auto store = hm::OpenSaveStore(live, log);
         store->WriteInt("Coins", 5);
         // Copied while `store` is still open: SQLite folds the -wal into the database and deletes
         // it when the last connection closes, and the case would then have nothing left to test.
         for (const char* name : {"save.db", "save.db-wal"}) fs::copy_file(live / name, data / name);
       },
       0, "Coins int 5\n", ""},
      {"garbage", [](const fs::path& data) { std::ofstream(data / "save.db") << "coins=5\n"; }, 1, "",
       "is damaged"},
      {"empty", [](const fs::path& data) { std::ofstream(data / "save.db").flush(); }, 1, "", "is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = dir_ / "data";
    // Clears what the case before left, its `live` folder included.
    fs::remove_all(dir_);
    fs::create_directories(data);
    c.make(data);
    // Taken after the case has made its files and before the first command, so that any difference
    // comes from `list` or `get`.
    const auto before = FolderBytes(data);

    EXPECT_EQ(Save({"list"}), c.exit) << err_.str();
    EXPECT_EQ(out_.str(), c.listed);
    // For a case with exit 0 the message is empty, which is found in any text, so this line then
    // checks nothing.
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_EQ(Save({"get", "Coins"}), c.exit) << err_.str();
    EXPECT_EQ(out_.str(), c.exit == 0 ? "5\n" : "");
    // Compared inside EXPECT_TRUE, so a failure prints the message and not the bytes of a
    // database.
    EXPECT_TRUE(FolderBytes(data) == before) << "looking changed the data folder";
  }
}

TEST_F(Commands, BadCommandLinesAreBadInput) {
  EXPECT_EQ(Cli({"--help"}), 0);
  EXPECT_NE(out_.str().find("run"), std::string::npos);
  EXPECT_NE(out_.str().find("Exit codes"), std::string::npos);
  EXPECT_EQ(Cli({}), 2);
  EXPECT_EQ(Cli({"fly"}), 2);
  EXPECT_EQ(Cli({"run"}), 2);
  EXPECT_EQ(Cli({"run", "--seed", "many", "a.hms"}), 2);
  EXPECT_EQ(Cli({"save", "--data", dir_.string(), "set", "Coins"}), 2);

  EXPECT_EQ(Cli({"run", "--content", (dir_ / "missing").string(), "a.hms"}), 2);
  EXPECT_EQ(err_.str(), "hollowmere: content folder " + (dir_ / "missing").string() + " not found\n");
  EXPECT_EQ(Cli({"check", "--content", (dir_ / "missing").string()}), 2);
  EXPECT_EQ(Cli({"check", "--content", dir_.string()}), 2);  // no build list

  // Every syntax error of every script, before any content is read.
  std::ofstream(dir_ / "a.hms") << "frames 1\nclik buy\n";
  std::ofstream(dir_ / "b.hms") << "expect label coins\n";
  // The folder has no build list and c.hms was never written. Content trouble would give 2 as
  // well, so it is the three messages, one for each script, that show the scripts are all read
  // first.
  EXPECT_EQ(Cli({"run", "--content", dir_.string(), (dir_ / "a.hms").string(), (dir_ / "b.hms").string(),
                 (dir_ / "c.hms").string()}),
            2);
  EXPECT_NE(err_.str().find("a.hms:2: unknown verb 'clik'"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("b.hms:1: wrong number of arguments"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("c.hms: cannot read the script"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");

  // A web address that is no address, once the game has started.
  std::ofstream(dir_ / "frames.hms") << "frames 1\n";
  // Needs the real content, because the address is looked at only after the game has loaded.
  EXPECT_EQ(Cli({"run", "--content", std::string(HM_SOURCE_DIR) + "/content", "--web", ":80",
                 (dir_ / "frames.hms").string()}),
            2);
  EXPECT_NE(err_.str().find("hollowmere: --web ':80' names no address before the ':'\n"), std::string::npos)
      << err_.str();
}

// The console writes this refusal itself, before any line is read, so it is on standard error.
TEST_F(Commands, ARecordThatCannotBeWrittenStopsThePlayBeforeAnyLine) {
  // The parent folder does not exist, so the file cannot be created.
  const fs::path record = dir_ / "no-such-folder" / "session.hms";
  testing::internal::CaptureStderr();
  const int exit = Cli({"play", "--content", std::string(HM_SOURCE_DIR) + "/content", "--data",
                        (dir_ / "data").string(), "--record", record.string()},
                       "click playButton\nquit\n");
  // Ends the capture, so it comes before the checks, whose own failure messages then go to the
  // real standard error.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(exit, 2) << err_.str();
  EXPECT_EQ(said, "hollowmere: cannot write the record " + record.string() + "\n");
  // The first line of the input given above; finding it in the output would mean the play had
  // begun.
  EXPECT_EQ(out_.str().find("click playButton"), std::string::npos) << "a line ran: " << out_.str();
}

TEST_F(Commands, DefaultDataFolderFollowsTheEnvironment) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Copied at once, because the pointers from getenv may no longer hold after setenv changes the
  // variable.
  const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";

  setenv("XDG_DATA_HOME", "/xdg", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(DefaultDataFolder().Value(), fs::path("/xdg/hollowmere"));
  setenv("XDG_DATA_HOME", "relative", 1);  // a relative folder is not taken
  EXPECT_EQ(DefaultDataFolder().Value(), fs::path("/home/p/.local/share/hollowmere"));
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // With neither variable there is no folder to fall back on, and the reason has to point to
  // --data.
  const hm::Result<fs::path> none = DefaultDataFolder();
  EXPECT_FALSE(none);
  EXPECT_NE(none.Why().find("--data"), std::string::npos);

  // Puts the environment back for later tests in this process. A variable that was unset at the
  // start needs nothing, as both are unset by now.
  if (xdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (home) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace hollowmere
