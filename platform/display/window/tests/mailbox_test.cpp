#include "platform/display/window/mailbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace pc::window {
namespace {

using namespace std::chrono_literals;

TEST(Mailbox, TheDisplayTakesOnlyTheNewestPictureAndEachOnce) {
  Mailbox box;
  Machine m;
  Picture shown;
  EXPECT_FALSE(box.TakePicture(&shown));

  m.SetMode(kModeGraphics);
  m.frame_buffer[0] = 1;
  box.HandPicture(m);
  m.frame_buffer[0] = 2;
  box.HandPicture(m);  // the display was busy: the first is never shown
  ASSERT_TRUE(box.TakePicture(&shown));
  EXPECT_TRUE(shown.graphics);
  EXPECT_EQ(shown.pixels[0], 2);
  EXPECT_FALSE(box.TakePicture(&shown));

  m.SetMode(kModeText);
  m.text.WriteLine("hello");
  box.HandPicture(m);
  ASSERT_TRUE(box.TakePicture(&shown));
  EXPECT_FALSE(shown.graphics);
  EXPECT_EQ(shown.text.Row(0).substr(0, 6), "hello ");
}

TEST(Mailbox, ATitleIsHandedOverOnlyWhenItChanges) {
  Mailbox box;
  EXPECT_EQ(box.TakeTitle(), std::nullopt);
  EXPECT_TRUE(box.HandTitle("plasma-fixed"));
  EXPECT_FALSE(box.HandTitle("plasma-fixed"));
  EXPECT_EQ(box.TakeTitle(), "plasma-fixed");
  EXPECT_EQ(box.TakeTitle(), std::nullopt);
  EXPECT_TRUE(box.HandTitle("plasma-fixed - 70 fps"));
  EXPECT_TRUE(box.HandTitle("plasma-fixed - 70 fps - recording"));
  EXPECT_EQ(box.TakeTitle(), "plasma-fixed - 70 fps - recording");
}

TEST(Mailbox, KeysAndCommandsComeInOrderUntilACloseDropsTheRest) {
  Mailbox box;
  const KeyEvent a{keys::kEnter, true}, b{keys::kEnter, false}, c{keys::kEsc, true};
  box.PostKey(a);
  box.PostCommand(HostCommand::kScreenshot);
  box.PostKey(b);
  box.PostCommand(HostCommand::kToggleRecording);
  std::vector<KeyEvent> taken = {c};  // held back from an earlier poll
  box.TakeKeys(&taken);
  EXPECT_EQ(taken, (std::vector<KeyEvent>{c, a, b}));
  EXPECT_EQ(box.TakeCommands(), (std::vector<HostCommand>{HostCommand::kScreenshot, HostCommand::kToggleRecording}));
  EXPECT_TRUE(box.TakeCommands().empty());

  box.PostKey(a);
  EXPECT_FALSE(box.close_requested());
  box.RequestClose();
  box.PostKey(b);
  EXPECT_TRUE(box.close_requested());
  taken.clear();
  box.TakeKeys(&taken);
  EXPECT_TRUE(taken.empty());
}

// However many keys come before the program looks, the next look takes all
// that are waiting, and no more than a bounded number wait.
TEST(Mailbox, KeysWaitingForALookAreBounded) {
  Mailbox box;
  for (std::size_t i = 0; i < Mailbox::kMaxPendingKeys + 10; ++i) {
    box.PostKey({PcKey{static_cast<std::uint8_t>(1 + i % 80)}, i % 2 == 0});
  }
  std::vector<KeyEvent> taken;
  box.TakeKeys(&taken);
  ASSERT_EQ(taken.size(), Mailbox::kMaxPendingKeys);
  // The first ones, in the order they came.
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i], (KeyEvent{PcKey{static_cast<std::uint8_t>(1 + i % 80)}, i % 2 == 0})) << i;
  }
  // Taken, they make room again.
  box.PostKey({keys::kEsc, true});
  taken.clear();
  box.TakeKeys(&taken);
  EXPECT_EQ(taken, (std::vector<KeyEvent>{{keys::kEsc, true}}));
}

// A wait ends for input that was not seen yet, and only for that: input
// already taken would otherwise end every wait at once and make the host spin.
TEST(Mailbox, AWaitEndsForInputNotYetSeen) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    void (*post)(Mailbox&);
  };
  const Case cases[] = {
      {"key",
       [](Mailbox& box) {
         box.PostKey({keys::kSpace, true});
       }},
      {"command", [](Mailbox& box) { box.PostCommand(HostCommand::kScreenshot); }},
      {"close", [](Mailbox& box) { box.RequestClose(); }},
  };
  for (const Case& c : cases) {
    Mailbox box;
    // Posted before the wait: it returns at once.
    c.post(box);
    auto start = Clock::now();
    box.WaitForInput(60s);
    EXPECT_LT(Clock::now() - start, 60s) << c.what;
    // Seen by that wait: the next one lasts its time.
    start = Clock::now();
    box.WaitForInput(30ms);
    EXPECT_GE(Clock::now() - start, 30ms) << c.what;
    // Posted while the program's thread waits.
    std::thread display([&] {
      std::this_thread::sleep_for(10ms);
      c.post(box);
    });
    start = Clock::now();
    box.WaitForInput(60s);
    EXPECT_LT(Clock::now() - start, 60s) << c.what;
    display.join();
  }
  // Keys taken count as seen too.
  Mailbox box;
  box.PostKey({keys::kSpace, true});
  std::vector<KeyEvent> taken;
  box.TakeKeys(&taken);
  const auto start = Clock::now();
  box.WaitForInput(30ms);
  EXPECT_GE(Clock::now() - start, 30ms);
}

}  // namespace
}  // namespace pc::window
