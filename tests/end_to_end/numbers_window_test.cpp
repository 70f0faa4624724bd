// The numbers in a real window, on a virtual X server of the test's own: the
// title names the changed ones, and the hot keys change them while the
// program runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/run_program.h"
// Last: the X library's macros would clash with the headers above.
#include "tests/support/window_harness.h"

namespace testing_support {
namespace {

TEST_F(WindowEndToEnd, TheTitleNamesTheChangedNumbersAndTheHotKeysChangeThem) {
  auto p = Run({"--set", "w1=60"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
  EXPECT_TRUE(WaitFor([&] { return Title(w).starts_with("plasma-fixed - changed numbers: w1=60"); })) << Title(w);
  Type(w, {XK_space});
  // Ctrl+Shift+F1 picks the first number, F3 takes it up, F2 down.
  const std::pair<std::vector<KeySym>, std::string> steps[] = {
      {{XK_Control_L, XK_Shift_L, XK_F1}, "changed numbers: w1=60"},
      {{XK_Control_L, XK_Shift_L, XK_F3}, "changed numbers: w1=61"},
      {{XK_Control_L, XK_Shift_L, XK_F2}, "changed numbers: w1=60"},
      {{XK_Control_L, XK_Shift_L, XK_F1}, "changed numbers: w1=60"},  // w2 picked, unchanged
      {{XK_Control_L, XK_Shift_L, XK_F2}, "changed numbers: w1=60 w2=29"},
  };
  for (const auto& [chord, title] : steps) {
    Type(w, chord);
    EXPECT_TRUE(WaitFor([&, &title = title] { return Title(w).find(title) != std::string::npos; }))
        << title << ": " << Title(w) << State(*p, w);
  }
  Type(w, {XK_space});
  ASSERT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(p->err(), "plasma-fixed: changed numbers: w1=60 w2=29 (not the original)\n");
}

}  // namespace
}  // namespace testing_support
