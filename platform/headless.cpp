/*
 * A backend without a screen: console lines go to standard output, flushed one by one so that a
 * reader on a pipe sees each at once, and frames are dropped. Waiting sleeps out the whole timeout
 * given.
 */
#include "platform/headless.h"

#include <cstdio>
#include <thread>

namespace pc {
namespace {

class Headless final : public Backend {
 public:
  void ModeSet(const Machine&) override {}
  void ConsoleLine(const Machine&, std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  void Present(const Machine&) override {}
  void PumpInput(Machine&) override {}
  // Nothing ever types here; the host's waits only end on signals.
  void WaitForInput(Machine&, std::chrono::milliseconds timeout) override {
    std::this_thread::sleep_for(timeout);
  }
  void Restore() noexcept override { std::fflush(stdout); }
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<Headless>(); }

}  // namespace pc
