// The command line: arguments separated by NUL bytes. Either the options parse
// into values in range, or there is one clear line of error.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
  std::string error;
  const auto options = pc::ParseOptions(args, &error);
  if (!options) {
    FUZZ_CHECK(!error.empty());
    // The error names what was given, so it is one line only if the input
    // had none; everything the parser itself adds is a single line.
    bool input_has_newline = text.find('\n') != std::string::npos;
    FUZZ_CHECK(input_has_newline || error.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(options->scale >= 1 && options->scale <= pc::kMaxScale);
  FUZZ_CHECK(!options->fps || (*options->fps >= 0 && *options->fps <= pc::kMaxFps));
  return 0;
}
