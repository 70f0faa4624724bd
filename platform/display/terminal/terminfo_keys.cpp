/*
 * Turns a terminal's description into a map from escape sequences to PC keys, plus the byte its
 * Backspace sends. LoadTerminfo gathers the capability names it knows, has ReadTerminfoStrings
 * fetch their strings in one call, and keeps those that pass its checks. The result is cached by
 * terminal name for the life of the process, and callers share it as const.
 */
#include "platform/display/terminal/terminfo_keys.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/display/terminal/key_forms.h"

namespace pc::terminal {

namespace {

constexpr char kEsc = '\x1b';

}  // namespace

std::shared_ptr<const TerminfoKeys> LoadTerminfo(const char* term) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const TerminfoKeys>> loaded;
  if (!term || !*term) return std::make_shared<TerminfoKeys>();
  // Held through the read as well, so threads asking for the same terminal at once read it only
  // once.
  const std::lock_guard lock(mutex);
  if (auto it = loaded.find(term); it != loaded.end()) return it->second;

  struct Named {
    const char* name;
    TerminalKey key;
  };
  static const Named kNamed[] = {
      {"kcuu1", {keys::kUp}},          {"kcud1", {keys::kDown}},        {"kcub1", {keys::kLeft}},
      {"kcuf1", {keys::kRight}},       {"khome", {keys::kHome}},        {"kend", {keys::kEnd}},
      {"kich1", {keys::kIns}},         {"kdch1", {keys::kDel}},         {"kpp", {keys::kPgUp}},
      {"knp", {keys::kPgDn}},          {"kfnd", {keys::kHome}},         {"kslt", {keys::kEnd}},
      {"kent", {keys::kEnter}},        {"kcbt", {keys::kTab, kShift}},  {"kri", {keys::kUp, kShift}},
      {"kind", {keys::kDown, kShift}}, {"kLFT", {keys::kLeft, kShift}}, {"kRIT", {keys::kRight, kShift}},
      {"kHOM", {keys::kHome, kShift}}, {"kEND", {keys::kEnd, kShift}},  {"kIC", {keys::kIns, kShift}},
      {"kDC", {keys::kDel, kShift}},   {"kPRV", {keys::kPgUp, kShift}}, {"kNXT", {keys::kPgDn, kShift}},
  };
  static const std::vector<std::string> kFunctionNames = [] {
    std::vector<std::string> v;
    for (int n = 1; n <= 72; ++n) v.push_back("kf" + std::to_string(n));
    return v;
  }();
  // These pointers stay valid because both name tables are static.
  std::vector<const char*> names = {"kbs"};
  for (const auto& n : kNamed) names.push_back(n.name);
  for (const auto& n : kFunctionNames) names.push_back(n.c_str());

  auto keys = std::make_shared<TerminfoKeys>();
  const auto strings = ReadTerminfoStrings(term, names);
  const auto add = [&](const char* name, const TerminalKey& key) {
    const auto it = strings.find(name);
    // Only the sequences an Esc starts, of a sensible length.
    if (it == strings.end() || it->second.size() < 2 || it->second.size() > 16 || it->second[0] != kEsc) return;
    keys->sequences.emplace(it->second, key);  // the first name of a sequence wins
  };
  // Named keys go in before function keys, so if kri and kf13 hold the same bytes, the sequence
  // means Shift+Up.
  for (const auto& n : kNamed) add(n.name, n.key);
  for (std::size_t i = 0; i < kFunctionNames.size(); ++i) {
    // Index 0 is kf1; a number for which FunctionKey gives no key is skipped.
    if (auto key = key_forms::FunctionKey(static_cast<long>(i + 1))) add(kFunctionNames[i].c_str(), *key);
  }
  if (auto it = strings.find("kbs"); it != strings.end() && it->second.size() == 1) {
    const char b = it->second[0];
    // Accepts 0x01 to 0x1F except Esc, which begins the sequences, and 0x7F; for anything else,
    // such as 0x20, backspace stays 0.
    if ((b > 0 && b < 0x20 && b != kEsc) || b == 0x7F) keys->backspace = b;
  }
  loaded.emplace(term, keys);
  return keys;
}

}  // namespace pc::terminal
