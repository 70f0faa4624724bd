/*
 * Checks how the folders for screenshots and recordings are chosen, against a made-up environment
 * and file system, so that the result does not depend on the machine. One table drives it: each
 * case fills a World, whose two lookups are handed to ChooseCaptureFolders, and names the two
 * folders expected.
 */
#include "platform/capture/capture_folders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pc {
namespace {

struct World {
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> files;
  // The lookup holds a pointer to this World, and the text it returns belongs to the map, so both
  // last only while the World lives unchanged.
  GetEnv Env() const {
    return [this](const char* name) -> const char* {
      const auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
  }
  ReadText Files() const {
    return [this](const std::string& path) -> std::optional<std::string> {
      const auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(CaptureFolders, UnderTheUsersFoldersOrGivenOrHere) {
  struct Case {
    std::string what;
    World world;
    std::string capture_dir;
    std::string screenshots, recordings;
  };
  // With HOME at /h, $HOME/Bilder becomes /h/Bilder/plasma, while the absolute /srv/films only
  // gains the program's name.
  const std::string dirs =
      "# written by the desktop\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
      "XDG_VIDEOS_DIR=\"/srv/films\"\n";
  // In the XDG_CONFIG_HOME case the file under /h/.config is empty, so reading that one instead
  // would give "." and fail.
  const Case cases[] = {
      {"nothing set", {{{"HOME", "/h"}}, {}}, "", ".", "."},
      {"no home at all", {}, "", ".", "."},
      {"environment",
       {{{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/p"}, {"XDG_VIDEOS_DIR", "/v/"}}, {}},
       "",
       "/p/plasma",
       "/v/plasma"},
      {"user-dirs.dirs",
       {{{"HOME", "/h"}}, {{"/h/.config/user-dirs.dirs", dirs}}},
       "",
       "/h/Bilder/plasma",
       "/srv/films/plasma"},
      {"XDG_CONFIG_HOME",
       {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}, {{"/c/user-dirs.dirs", dirs}, {"/h/.config/user-dirs.dirs", ""}}},
       "",
       "/h/Bilder/plasma",
       "/srv/films/plasma"},
      {"environment over the file",
       {{{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/p"}}, {{"/h/.config/user-dirs.dirs", dirs}}},
       "",
       "/p/plasma",
       "/srv/films/plasma"},
      {"a relative line is no folder",
       {{{"HOME", "/h"}}, {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"Pictures\"\n"}}},
       "",
       ".",
       "."},
      {"--capture-dir", {{{"XDG_PICTURES_DIR", "/p"}}, {}}, "shots", "shots", "shots"},
  };
  for (const Case& c : cases) {
    const CaptureFolders folders = ChooseCaptureFolders(c.capture_dir, "plasma", c.world.Env(), c.world.Files());
    EXPECT_EQ(folders.screenshots, c.screenshots) << c.what;
    EXPECT_EQ(folders.recordings, c.recordings) << c.what;
  }
}

}  // namespace
}  // namespace pc
