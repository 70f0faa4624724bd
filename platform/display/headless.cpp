/*
 * A display that shows nothing and takes no input. Console lines still go to standard output, and
 * the defaults of Backend stand for the rest, so no close request or hot key ever comes from here.
 */
#include "platform/display/headless.h"

#include <cstdio>
#include <thread>

#include "platform/display/console_out.h"

namespace pc {
namespace {

class Headless final : public Backend {
 public:
  void ModeSet(const Machine&) override {}
  ConsoleStatus ConsoleLine(const Machine&, std::string_view line) override { return WriteConsoleLine(line); }
  void Present(const Machine&) override {}
  void PumpInput(Machine&) override {}
  // Nothing ever types here: every wait lasts its whole timeout.
  void WaitForInput(const Machine&, std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(timeout);
  }
  void Restore() noexcept override { std::fflush(stdout); }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<Headless>(); }

}  // namespace pc
