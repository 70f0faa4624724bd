// The options that draw into another program's window: the window's
// number as xscreensaver and X tools write it, and which of the command line
// and XSCREENSAVER_WINDOW decides.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/options.h"

namespace pc {
namespace {

// A number is accepted from 1 up to 0x1FFFFFFF, which is 536870911. One more is refused in either
// spelling, as 536870912 and as 0x20000000, and so is zero. The whole text has to be the number: a
// sign, a blank at either end, a stray letter or a bare "0x" gives no value, not the part that
// could be read.
TEST(WindowOptions, WindowNumbers) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"4194311", 4194311},        {"0x400007", 0x400007},   {"0X2A", 42},
      {"0x1fffffff", 0x1FFFFFFF},  {"536870911", 536870911}, {"0x20000000", std::nullopt},
      {"536870912", std::nullopt}, {"0", std::nullopt},      {"0x0", std::nullopt},
      {"0x", std::nullopt},        {"", std::nullopt},       {"-5", std::nullopt},
      {"+5", std::nullopt},        {"12ab", std::nullopt},   {"0x12g", std::nullopt},
      {" 12", std::nullopt},       {"12 ", std::nullopt},    {"0x-1", std::nullopt},
  };
  // The brackets make an empty text or a blank at either end visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(ParseWindowId(c.text), c.id) << "[" << c.text << "]";
}

TEST(WindowOptions, CommandLine) {
  const struct {
    std::vector<std::string_view> args;
    std::optional<std::uint64_t> id;
    bool root;
    // An empty text means that parsing must succeed. In rows with an error, id and root are not
    // compared.
    std::string error;
  } cases[] = {
      {{"--window-id=0x400007"}, 0x400007, false, ""},
      {{"--window-id", "77"}, 77, false, ""},
      {{"--root"}, std::nullopt, true, ""},
      {{"--root", "--display=window"}, std::nullopt, true, ""},
      {{}, std::nullopt, false, ""},
      {{"--root=yes"}, std::nullopt, false, "option '--root' takes no value"},
      {{"--window-id"}, std::nullopt, false, "option '--window-id' needs a value"},
      {{"--window-id=window"},
       std::nullopt,
       false,
       "invalid value 'window' for --window-id (expected an X window number, decimal or 0x hexadecimal)"},
      {{"--window-id=5", "--display=none"},
       std::nullopt,
       false,
       "--window-id draws into an X window, not with --display=none"},
      {{"--display=terminal", "--root"},
       std::nullopt,
       false,
       "--root draws into an X window, not with --display=terminal"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto o = ParseOptions(c.args, &error);
    const std::string what = c.args.empty() ? "(none)" : std::string(c.args[0]);
    EXPECT_EQ(error, c.error) << what;
    // A refused command line must give no options at all, so there is nothing further to compare
    // in this row.
    if (!c.error.empty()) {
      EXPECT_FALSE(o) << what;
      continue;
    }
    // An assertion and not an expectation, because the lines below dereference o.
    ASSERT_TRUE(o) << what;
    EXPECT_EQ(o->window_id, c.id) << what;
    EXPECT_EQ(o->root, c.root) << what;
    // Either way of naming a window is enough: "--window-id=5" alone would count, and so does
    // "--root" without a number.
    EXPECT_EQ(IntoOtherWindow(*o), c.id.has_value() || c.root) << what;
  }
}

// The variable's value is passed in as a parameter, so the process's own environment plays no
// part. Null stands for an unset variable and, like an empty one, leaves the window unset without
// an error. "--root" still lets the variable supply the number, while an explicit "--display"
// keeps it out.
TEST(WindowOptions, TheScreensaversWindowFromTheEnvironment) {
  const struct {
    std::vector<std::string_view> args;
    const char* variable;
    std::optional<std::uint64_t> id;
    std::string error;
  } cases[] = {
      {{}, "0x600001", 0x600001, ""},
      {{"--root"}, "0x600001", 0x600001, ""},
      {{}, nullptr, std::nullopt, ""},
      {{}, "", std::nullopt, ""},
      // The command line's window wins, and a display chosen there is kept.
      {{"--window-id=9"}, "0x600001", 9, ""},
      {{"--display=window"}, "0x600001", std::nullopt, ""},
      {{"--display=none"}, "0x600001", std::nullopt, ""},
      {{}, "root", std::nullopt, "XSCREENSAVER_WINDOW='root' is not a window number"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto o = ParseOptions(c.args, &error);
    // Every command line here is valid by itself; an expected error can come only from the
    // variable, in the next step.
    ASSERT_TRUE(o) << error;
    const std::string what = std::string(c.variable ? c.variable : "(unset)");
    // The result is true also when the variable is passed over, as with "--window-id=9": false is
    // kept for a value that cannot be read.
    EXPECT_EQ(TakeScreensaverWindow(&*o, c.variable, &error), c.error.empty()) << what;
    EXPECT_EQ(error, c.error) << what;
    EXPECT_EQ(o->window_id, c.id) << what;
  }
}

}  // namespace
}  // namespace pc
