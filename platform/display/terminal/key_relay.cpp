/*
 * Appends presses and releases to the caller's list by two routes, split on whether the terminal
 * will report the key's release. Without reports, held_ keeps one key down until another key comes
 * or Tick finds its deadline passed; with them, real_down_ lists keys until their own release.
 * Both routes share down_ and change it through SetModifiers.
 */
#include "platform/display/terminal/key_relay.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc::terminal {

namespace {

constexpr std::array<std::pair<Modifier, PcKey>, 3> kModifierKeys = {
    {{kShift, keys::kLeftShift}, {kCtrl, keys::kLeftCtrl}, {kAlt, keys::kLeftAlt}}};

bool IsModifierKey(PcKey k) {
  return k == keys::kLeftShift || k == keys::kRightShift || k == keys::kLeftCtrl || k == keys::kRightCtrl ||
         k == keys::kLeftAlt || k == keys::kRightAlt;
}

}  // namespace

void KeyRelay::SetModifiers(std::uint8_t wanted, std::vector<KeyEvent>* out) {
  for (const auto& [bit, key] : kModifierKeys) {
    if ((wanted & bit) && !(down_ & bit)) out->push_back({key, true});
  }
  // Releases follow the new presses, in reverse order: in a change from Shift to Ctrl, Ctrl goes
  // down before Shift comes up.
  for (auto it = kModifierKeys.rbegin(); it != kModifierKeys.rend(); ++it) {
    if (!(wanted & it->first) && (down_ & it->first)) out->push_back({it->second, false});
  }
  down_ = wanted;
}

void KeyRelay::ReleaseHeld(std::vector<KeyEvent>* out) {
  if (!held_) return;
  // The key comes up first, while its modifiers are still down.
  out->push_back({held_->key, false});
  held_.reset();
  SetModifiers(0, out);
}

void KeyRelay::Key(const TerminalKey& key, Clock::time_point now, std::vector<KeyEvent>* out) {
  using Action = TerminalKey::Action;
  if (!key.reports_release) {
    if (held_ && held_->key == key.key && held_->modifiers == key.modifiers) {
      out->push_back({key.key, true});  // auto-repeat
      // Counted from this repeat: a press at 0 ms is due at 700, and a repeat at 500 makes that
      // 650.
      held_->deadline = now + kRepeatGap;
      return;
    }
    ReleaseHeld(out);
    SetModifiers(key.modifiers, out);
    out->push_back({key.key, true});
    held_ = Held{key.key, key.modifiers, now + kFirstRepeat};
    return;
  }

  // A reported event: the key's own press, repeat or release.
  if (held_ && held_->key != key.key) ReleaseHeld(out);
  if (IsModifierKey(key.key)) {
    out->push_back({key.key, key.action != Action::kRelease});
    if (key.action == Action::kRelease) std::erase(real_down_, key.key);
    else if (std::find(real_down_.begin(), real_down_.end(), key.key) == real_down_.end())
      real_down_.push_back(key.key);
    return;
  }
  if (key.action == Action::kRelease) {
    out->push_back({key.key, false});
    std::erase(real_down_, key.key);
    held_.reset();
    // Modifiers pressed for it, unless the terminal reports them itself.
    if (real_down_.empty() || std::none_of(real_down_.begin(), real_down_.end(), IsModifierKey)) {
      SetModifiers(0, out);
    }
    return;
  }
  // A modifier that the terminal reports is already down by its own event: with the right Shift
  // held, SetModifiers would press the left one as well.
  const bool reported_modifiers = std::any_of(real_down_.begin(), real_down_.end(), IsModifierKey);
  if (!reported_modifiers) SetModifiers(key.modifiers, out);
  out->push_back({key.key, true});
  // Repeats add no second entry, so ReleaseAll sends one release for each key.
  if (std::find(real_down_.begin(), real_down_.end(), key.key) == real_down_.end()) real_down_.push_back(key.key);
}

void KeyRelay::Tick(Clock::time_point now, std::vector<KeyEvent>* out) {
  if (held_ && now >= held_->deadline) ReleaseHeld(out);
}

std::optional<KeyRelay::Clock::time_point> KeyRelay::Deadline() const {
  if (!held_) return std::nullopt;
  return held_->deadline;
}

void KeyRelay::ReleaseAll(std::vector<KeyEvent>* out) {
  ReleaseHeld(out);
  for (auto it = real_down_.rbegin(); it != real_down_.rend(); ++it) out->push_back({*it, false});
  real_down_.clear();
  // Modifiers pressed for a reported key can still be down here, as ReleaseHeld returns early when
  // no key is held.
  SetModifiers(0, out);
}

}  // namespace pc::terminal
