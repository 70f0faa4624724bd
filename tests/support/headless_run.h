// A headless run of a built program that saves its last frame as a
// screenshot, for checking both what it wrote and what it drew.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"

namespace testing_support {

struct HeadlessShot {
  RunResult run;
  std::optional<IndexedPng> png;  // nothing when no screenshot was written
  std::vector<std::uint8_t> pixels() const { return png ? png->pixels : std::vector<std::uint8_t>{}; }
};

// Runs `program --display=none ARGS --screenshot FILE` and reads FILE back.
HeadlessShot RunHeadless(const std::string& program, std::vector<std::string> args,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace testing_support
