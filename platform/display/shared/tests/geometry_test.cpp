#include "platform/display/shared/geometry.h"

#include <gtest/gtest.h>

namespace pc::display {
namespace {

TEST(WindowGeometry, StartingSizeFollowsScaleAndShape) {
  struct Case {
    Aspect aspect;
    int scale;
    Size size;
  } cases[] = {
      {Aspect::kCrt, 3, {960, 720}},    {Aspect::kCrt, 1, {320, 240}},    {Aspect::kCrt, 16, {5120, 3840}},
      {Aspect::kSquare, 3, {960, 600}}, {Aspect::kSquare, 1, {320, 200}}, {Aspect::kSquare, 2, {640, 400}},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowSize(c.aspect, c.scale), c.size) << c.scale;
}

TEST(WindowGeometry, CrtPixelIsOnePointTwoTimesAsTallAsWide) {
  for (int scale = 1; scale <= 16; ++scale) {
    const Size s = WindowSize(Aspect::kCrt, scale);
    // Pixel height / width = (h / 200) / (w / 320).
    EXPECT_EQ(s.h * 320 * 10, s.w * 200 * 12) << scale;
  }
}

TEST(WindowGeometry, WindowComesDownToTheUsableArea) {
  struct Case {
    Aspect aspect;
    int scale;
    Size usable;
    Size size;
    int used;
  } cases[] = {
      {Aspect::kCrt, 3, {1920, 1050}, {960, 720}, 3},      // fits as asked
      {Aspect::kCrt, 16, {1920, 1050}, {1280, 960}, 4},    // the height decides
      {Aspect::kCrt, 5, {1920, 1080}, {1280, 960}, 4},     // 1600 x 1200 is too tall
      {Aspect::kCrt, 4, {1280, 960}, {1280, 960}, 4},      // exactly the area
      {Aspect::kCrt, 4, {1279, 960}, {960, 720}, 3},       // one pixel short
      {Aspect::kSquare, 16, {1000, 2000}, {960, 600}, 3},  // the width decides
      {Aspect::kSquare, 16, {3840, 2160}, {3200, 2000}, 10},
      {Aspect::kCrt, 3, {400, 400}, {320, 240}, 1},  // down to scale 1, the last that fits
      {Aspect::kCrt, 2, {300, 200}, {267, 200}, 0},  // not even scale 1: same shape, smaller
      {Aspect::kSquare, 1, {320, 199}, {318, 199}, 0},
      {Aspect::kCrt, 7, {0, 0}, {2240, 1680}, 7},  // no area known: as asked
  };
  for (const auto& c : cases) {
    const FittedWindow fitted = FitWindow(c.aspect, c.scale, c.usable);
    EXPECT_EQ(fitted.size, c.size) << c.scale << " in " << c.usable.w << "x" << c.usable.h;
    EXPECT_EQ(fitted.scale, c.used) << c.scale << " in " << c.usable.w << "x" << c.usable.h;
  }
}

TEST(WindowGeometry, LetterboxCentresTheLargestFit) {
  struct Case {
    Size area, shape;
    Rect fit;
  } cases[] = {
      {{960, 720}, {4, 3}, {0, 0, 960, 720}},        // exact
      {{1920, 1080}, {4, 3}, {240, 0, 1440, 1080}},  // bars left and right
      {{800, 1000}, {4, 3}, {0, 200, 800, 600}},     // bars above and below
      {{1000, 601}, {8, 5}, {19, 0, 962, 601}},      // rounded to nearest, centred
      {{961, 720}, {4, 3}, {0, 0, 960, 720}},        // an odd pixel left over
      {{1000, 751}, {4, 3}, {0, 0, 1000, 750}},      // and one below
      {{1, 1}, {4, 3}, {0, 0, 1, 1}},                // never empty in a non-empty area
      {{0, 500}, {4, 3}, {0, 0, 0, 0}},
      {{500, 0}, {8, 5}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Letterbox(c.area, c.shape), c.fit) << c.area.w << "x" << c.area.h;
  }
}

// The part of the window drawn into is the letterbox, but never larger than
// the screens: a window another client made huge is drawn into no more than
// a full-screen one.
TEST(WindowGeometry, CanvasIsTheLetterboxUpToTheScreens) {
  struct Case {
    Size window, shape, bound;
    Rect canvas;
  } cases[] = {
      {{960, 720}, {4, 3}, {1280, 1024}, {0, 0, 960, 720}},        // within the screen: the letterbox
      {{1920, 1080}, {4, 3}, {1920, 1080}, {240, 0, 1440, 1080}},  // full screen: the letterbox
      {{1280, 960}, {4, 3}, {1280, 1024}, {0, 0, 1280, 960}},      // exactly as large as allowed
      {{16000, 12000}, {4, 3}, {1280, 1024}, {7360, 5520, 1280, 960}},
      {{32767, 32767}, {4, 3}, {1280, 1024}, {15743, 15903, 1280, 960}},
      {{32767, 32767}, {8, 5}, {1280, 1024}, {15743, 15983, 1280, 800}},
      {{32767, 200}, {4, 3}, {1280, 1024}, {16250, 0, 267, 200}},  // the letterbox is small already
      {{3000, 3000}, {4, 3}, {100, 100}, {1450, 1462, 100, 75}},   // a small screen
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Canvas(c.window, c.shape, c.bound), c.canvas) << c.window.w << "x" << c.window.h;
  }
}

TEST(WindowGeometry, CanvasBoundIsTheScreensUpToALimit) {
  struct Case {
    Size screens, bound;
  } cases[] = {
      {{1280, 1024}, {1280, 1024}},   {{3840 * 2, 2160}, {7680, 2160}},  // two screens side by side
      {{32767, 32767}, {8192, 8192}},                                    // a server with a screen no monitor has
      {{0, 0}, {3840, 2400}},                                            // not known
      {{-1, 500}, {3840, 2400}},
  };
  for (const auto& c : cases) EXPECT_EQ(CanvasBound(c.screens), c.bound) << c.screens.w << "x" << c.screens.h;
}

TEST(WindowGeometry, PrescaleReachesTheTargetWithWholeNumbers) {
  struct Case {
    Size source, target, factor;
  } cases[] = {
      {{320, 200}, {960, 600}, {3, 3}},  // exact: nothing left to smooth
      {{320, 200}, {960, 720}, {3, 4}},  // the CRT shape: rows 3.6 tall
      {{720, 400}, {960, 720}, {2, 2}},  // nine-dot text on the CRT
      {{320, 200}, {1440, 1080}, {5, 6}}, {{320, 200}, {320, 200}, {1, 1}},
      {{320, 200}, {100, 80}, {1, 1}},  // a window smaller than the screen
      {{320, 200}, {321, 201}, {2, 2}},
  };
  for (const auto& c : cases) {
    const Size f = Prescale(c.source, c.target);
    EXPECT_EQ(f, c.factor) << c.target.w << "x" << c.target.h;
    // Never short of the target, and never twice it or more.
    if (c.target.w >= c.source.w) {
      EXPECT_GE(c.source.w * f.w, c.target.w);
      EXPECT_LT(c.source.w * f.w, 2 * c.target.w);
    }
  }
}

TEST(WindowGeometry, TextModeShowsItsDotsAsTheMonitorDoes) {
  // The 80 x 25 cells of 16 rows, shown in the picture's shape: on a CRT the
  // nine-dot cells of VGA text make each dot 1.35 times as tall as wide; with
  // square pixels the text screen has the picture's shape, and square dots.
  struct Case {
    Aspect aspect;
    int dot_height_per_width_percent;
  } cases[] = {{Aspect::kCrt, 135}, {Aspect::kSquare, 100}};
  for (const auto& c : cases) {
    const Size shape = ScreenShape(c.aspect);
    const int width = 80 * TextCellWidth(c.aspect), height = 25 * 16;
    // Dot height / width = (shape.h / height) / (shape.w / width).
    EXPECT_EQ(shape.h * width * 100, shape.w * height * c.dot_height_per_width_percent)
        << (c.aspect == Aspect::kCrt ? "crt" : "square");
  }
}

}  // namespace
}  // namespace pc::display
