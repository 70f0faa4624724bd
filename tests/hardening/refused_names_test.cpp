// Names for a recording that are refused before the start: symbolic links
// that must not be followed, names that pass a look but cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside_world.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ExitCode;
using testing_support::Launch;
using testing_support::PlasmaFixed;
using testing_support::ReadFile;
using namespace outside_world;

struct Refused {
  int exit_code = -1;
  std::string out, err;
};

Refused RunRecording(const std::string& dir, const std::string& name, bool new_session = false) {
  Launch launch;
  launch.argv = {PlasmaFixed().binary, "--display=none", "--frames", "3", "--record", name};
  launch.dir = dir;
  launch.out_path = dir + "/../out.txt";
  launch.err_path = dir + "/../err.txt";
  launch.new_session = new_session;
  const Ended e = WaitFor(testing_support::Spawn(launch));
  Refused r;
  r.exit_code = e.timed_out ? -1 : ExitCode(e.status);
  r.out = ReadFile(dir + "/../out.txt");
  r.err = ReadFile(dir + "/../err.txt");
  // Refused, the program has not started.
  if (r.exit_code == 2) {
    EXPECT_EQ(r.out, "");
  }
  return r;
}

std::string LinkText(const std::string& link) {
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

TEST(RefusedNames, LinkLoopsAreRefusedAndLeftAsTheyWere) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // name, where it points
    std::string record;
  };
  const Case cases[] = {
      {{{"l.gif", "l.gif"}}, "l.gif"},
      {{{"a.gif", "b.gif"}, {"b.gif", "a.gif"}}, "a.gif"},
      {{{"a.webp", "b.webp"}, {"b.webp", "c.webp"}, {"c.webp", "a.webp"}}, "b.webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Folder outer;
    fs::create_directory(outer / "run");
    const std::string dir = outer / "run";
    for (const auto& [name, to] : c.links) fs::create_symlink(to, dir + "/" + name);
    const Refused r = RunRecording(dir, c.record);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "plasma-fixed: cannot record to '" + c.record + "': Too many levels of symbolic links\n");
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir + "/" + name))) << name;
      EXPECT_EQ(LinkText(dir + "/" + name), to) << name;
    }
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())),
              c.links.size());
  }
}

// The kernel's rule for links in a sticky folder that everyone may write to:
// followed only when the link is the user's own or the folder owner's.
TEST(RefusedNames, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links are given to another user with lchown";
  // Owners with no account here: nobody's, as far as this system knows.
  const uid_t stranger = 54321, folder_owner = 54322;
  const uid_t me = geteuid();
  struct Case {
    uid_t folder_uid;
    mode_t folder_mode;
    uid_t link_uid;
    bool refused;
  };
  const Case cases[] = {
      {me, 01777, stranger, true},            // /tmp as it is: another user's link
      {folder_owner, 01777, stranger, true},  // neither the user's nor the folder owner's
      {folder_owner, 01777, folder_owner, false},
      {me, 01777, me, false},
      {me, 00777, stranger, false},  // not sticky
      {me, 01775, stranger, false},  // sticky, but not everyone may write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("folder of " + std::to_string(c.folder_uid) + " mode " + std::to_string(c.folder_mode) + ", link of " +
                 std::to_string(c.link_uid));
    Folder outer;
    const std::string dir = outer / "shared";
    fs::create_directory(dir);
    ASSERT_EQ(chown(dir.c_str(), c.folder_uid, 0), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.folder_mode), 0);
    { std::ofstream(dir + "/mine.gif") << "private"; }
    ASSERT_EQ(chmod((dir + "/mine.gif").c_str(), 0600), 0);
    fs::create_symlink("mine.gif", dir + "/their.gif");
    ASSERT_EQ(lchown((dir + "/their.gif").c_str(), c.link_uid, 0), 0);

    const Refused r = RunRecording(dir, "their.gif");
    EXPECT_EQ(LinkText(dir + "/their.gif"), "mine.gif");
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err,
                "plasma-fixed: cannot record to 'their.gif': Permission denied: 'their.gif' is a symbolic link of "
                "another user in a folder that everyone may write to\n");
      EXPECT_EQ(ReadFile(dir + "/mine.gif"), "private");
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(WhyNotValid("mine.gif", ReadFile(dir + "/mine.gif")), "");
    }
  }
}

TEST(RefusedNames, NamesThatCannotBeWrittenAreRefusedBeforeTheStart) {
  // 247 characters and ".gif": with the eight of the new file's name beside
  // it, one more than a name may have.
  const std::string longest = std::string(243, 'n') + ".gif";
  const std::string too_long = std::string(246, 'n') + ".gif";
  struct Case {
    std::string record;
    bool no_terminal;  // run in a session of its own
    int exit_code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {too_long, false, 2,
       "plasma-fixed: cannot record to '" + too_long +
           "': File name too long: the file is written first under a name 8 characters longer, so here it may "
           "have at most 247\n"},
      {longest, false, 0, ""},
      {"tty.gif", true, 2, "plasma-fixed: cannot record to 'tty.gif': No such device or address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.size() > 20 ? std::to_string(c.record.size()) + " characters" : c.record);
    Folder outer;
    const std::string dir = outer / "run";
    fs::create_directory(dir);
    fs::create_symlink("/dev/tty", dir + "/tty.gif");
    const Refused r = RunRecording(dir, c.record, c.no_terminal);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir + "/tty.gif")));
    if (c.exit_code == 0) {
      EXPECT_EQ(WhyNotValid(c.record, ReadFile(dir + "/" + c.record)), "");
    }
  }
}

}  // namespace
