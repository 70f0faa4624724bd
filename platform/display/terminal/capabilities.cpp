/*
 * Asks the terminal what it can draw, sifts the answers from its input, and settles how frames are
 * drawn. QueryTerminal sends the query and feeds what it reads to a ReplyReader, which gathers
 * replies in TerminalReplies and hands all other bytes back in the order they came. ChooseGraphics
 * turns those replies and a colour mode into a GraphicsChoice, which Describe puts into words. The
 * device attributes are asked last, so their reply ends the wait.
 */
#include "platform/display/terminal/capabilities.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/display/terminal/kitty.h"
#include "platform/display/terminal/multiplexer.h"
#include "platform/display/terminal/screen_bounds.h"

namespace pc::terminal {

std::string CapabilityQuery() {
  // Kitty graphics, the sixel colour registers and largest image, the cell
  // size and the text area's, and last the primary device attributes.
  return KittyQuery() + "\x1b[?1;1;0S" + "\x1b[?2;1;0S" + "\x1b[16t" + "\x1b[14t" + "\x1b[c";
}

namespace {

constexpr char kEsc = '\x1b';
constexpr char kRawCsi = '\x9b';
// No reply is longer; a longer "sequence" is taken as typed.
constexpr std::size_t kLongestReply = 256;

// Splits at semicolons, a missing number counting as 0: "" gives {0} and "4;;7" gives {4, 0, 7}.
// The result is never empty, which Reply needs for its begin() + 1 and numbers[0]. Capping at 1 <<
// 20 after each digit keeps long digit strings from overflowing and lets the values fit an int.
std::vector<long> Numbers(std::string_view params) {
  std::vector<long> v(1, 0);
  for (char c : params) {
    if (c == ';') v.push_back(0);
    else if (c >= '0' && c <= '9') v.back() = std::min(v.back() * 10 + (c - '0'), 1L << 20);
  }
  return v;
}

}  // namespace

// Tells replies apart by the final byte, the '?' and the leading numbers. A sequence that matches
// no branch is dropped, as Feed does not hand it back either.
void ReplyReader::Reply(std::string_view params, char final_byte) {
  const bool private_mark = !params.empty() && params[0] == '?';
  const auto numbers = Numbers(private_mark ? params.substr(1) : params);
  if (final_byte == 'c' && private_mark) {
    // Makes done() true, which ends the reading in QueryTerminal. From "?62;4;6c" the features are
    // 4 and 6, so sixel is set.
    replies_.answered = true;
    // The first number is the terminal's class, the rest its features.
    replies_.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
  } else if (final_byte == 'S' && private_mark && numbers.size() >= 3 && numbers[0] == 1 && numbers[1] == 0) {
    // The second number is a status, 0 for success; after a refusal the field keeps its 0, meaning
    // not told.
    replies_.registers = static_cast<int>(numbers[2]);
  } else if (final_byte == 'S' && private_mark && numbers.size() >= 4 && numbers[0] == 2 && numbers[1] == 0) {
    replies_.sixel_width = Bounded(numbers[2], kMostScreenPixels);
    replies_.sixel_height = Bounded(numbers[3], kMostScreenPixels);
  } else if (final_byte == 't' && numbers.size() >= 3 && numbers[0] == 6) {
    // The height comes before the width: "6;16;8t" is a cell 16 high and 8 wide.
    replies_.cell_height = Bounded(numbers[1], kMostCellPixels);
    replies_.cell_width = Bounded(numbers[2], kMostCellPixels);
  } else if (final_byte == 't' && numbers.size() >= 3 && numbers[0] == 4) {
    replies_.area_height = Bounded(numbers[1], kMostScreenPixels);
    replies_.area_width = Bounded(numbers[2], kMostScreenPixels);
  }
}

// A sequence may be split between reads, so its unfinished tail waits in pending_ for the next
// call. `rest` is always a tail of pending_, and pending_ must not change until the loop is over.
void ReplyReader::Feed(std::string_view bytes, std::string* other) {
  pending_.append(bytes);
  std::string_view rest = pending_;
  // CSI as one byte (8-bit controls), where it is no byte of a character.
  const auto raw_csi = [&](std::string_view at) {
    // 0x9B also occurs inside UTF-8 characters, such as 0xC3 0x9B, so it counts only at the start
    // or after an ASCII byte. The index is worked out from the length, so `at` has to be a tail of
    // pending_.
    if (at.empty() || at[0] != kRawCsi) return false;
    const std::size_t index = pending_.size() - at.size();
    return index == 0 || static_cast<unsigned char>(pending_[index - 1]) < 0x80;
  };
  while (!rest.empty()) {
    if (rest[0] != kEsc && !raw_csi(rest)) {
      std::size_t next = 1;
      while (next < rest.size() && rest[next] != kEsc && !raw_csi(rest.substr(next))) ++next;
      other->append(rest.substr(0, next));
      rest.remove_prefix(next);
      continue;
    }
    if (raw_csi(rest) || (rest.size() >= 2 && rest[1] == '[')) {
      const std::size_t start = rest[0] == kEsc ? 2 : 1;
      std::size_t i = start;
      while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x3F) ++i;
      // No final byte yet: keep the bytes for the next Feed, unless they are already too long for
      // a reply.
      if (i == rest.size()) {
        if (rest.size() > kLongestReply) {
          other->append(rest);
          rest = {};
        }
        break;
      }
      const char final_byte = rest[i];
      const std::string_view params = rest.substr(start, i - start);
      // Keys can end in the same letters: Shift+F4 may send "\x1b[1;2S". The '?' marks the replies
      // among those ending in 'c' and 'S'.
      const bool reply = (final_byte == 'c' || final_byte == 'S') ? params.starts_with("?") : final_byte == 't';
      if (reply) Reply(params, final_byte);
      else other->append(rest.substr(0, i + 1));  // a key
      rest.remove_prefix(i + 1);
      continue;
    }
    // A lone escape may be the start of a sequence or the Escape key; it waits for the next byte,
    // or for Finish.
    if (rest.size() < 2) break;
    if (rest[1] == '_') {  // a kitty graphics reply, up to the string terminator
      const std::size_t end = rest.find("\x1b\\", 2);
      if (end == std::string_view::npos) {
        if (rest.size() > kLongestReply) {
          other->append(rest);
          rest = {};
        }
        break;
      }
      // The reply is swallowed even when it reports an error, so that it does not pass for typing.
      if (KittyReplyOk(rest.substr(0, end + 2))) replies_.kitty = true;
      rest.remove_prefix(end + 2);
      continue;
    }
    // Only the escape is handed back. The byte after it is looked at afresh, since it may be an
    // escape that starts a reply.
    other->append(rest.substr(0, 1));
    rest.remove_prefix(1);
  }
  // Comes last, as erasing invalidates `rest`; what stays is the unfinished tail.
  pending_.erase(0, pending_.size() - rest.size());
}

void ReplyReader::Finish(std::string* other) {
  other->append(pending_);
  pending_.clear();
}

// One deadline covers both sending and reading. On a timeout or an error the caller gets whatever
// is known by then, with defaults for the rest.
TerminalReplies QueryTerminal(int in, int out, std::chrono::milliseconds timeout, std::string* other,
                              bool through_tmux) {
  ReplyReader reader;
  const std::string query = through_tmux ? TmuxPassthrough(CapabilityQuery()) : CapabilityQuery();
  std::size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (sent < query.size()) {
    // Rounded up, so that less than a millisecond left still waits instead of counting as none.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return reader.replies();
    pollfd pfd{out, POLLOUT, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return reader.replies();
    // A write may take only part of the query; the loop goes on from `sent`.
    const ssize_t n = write(out, query.data() + sent, query.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN) return reader.replies();
  }
  while (!reader.done()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{in, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(pfd.revents & POLLIN)) break;
    char buf[512];
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)), other);
  }
  // Every way out of the reading loop passes here, so a key cut short still reaches the caller.
  reader.Finish(other);
  return reader.replies();
}

// The first test that holds settles the mode. A mode asked for outright wins without a look at the
// replies, and kitty comes before sixel where a terminal has both.
GraphicsChoice ChooseGraphics(TerminalGraphics requested, const TerminalReplies& replies, ColourMode colours,
                              bool multiplexer, bool linux_console, bool draws_sextants, std::string_view asked) {
  const std::string who(asked);
  GraphicsChoice c;
  c.colours = colours;
  c.cell_width = replies.cell_width;
  c.cell_height = replies.cell_height;
  // Not told means 256; otherwise 1024 becomes 256 and 1 becomes 2.
  c.registers = replies.registers > 0 ? std::clamp(replies.registers, 2, 256) : 256;
  const bool geometry = replies.sixel_width > 0 && replies.sixel_height > 0;
  if (geometry) {
    c.sixel_width = replies.sixel_width;
    c.sixel_height = replies.sixel_height;
  }
  // The mosaic for a terminal of unknown fonts.
  const auto mosaic = [&](const std::string& why) {
    if (draws_sextants) {
      c.mode = TerminalGraphics::kSextant;
      c.reason = why + "; the terminal draws sextants itself";
    } else {
      c.mode = TerminalGraphics::kQuadrant;
      c.reason = why + "; common fonts have quadrants but no sextants";
    }
  };
  if (requested != TerminalGraphics::kAuto) {
    c.mode = requested;
    c.reason = "as asked";
  } else if (linux_console) {
    c.mode = TerminalGraphics::kHalf;
    c.reason = "the Linux console's fonts have half blocks only";
  } else if (multiplexer) {
    mosaic("a multiplexer passes no pictures through");
  } else if (colours == ColourMode::kMono) {
    mosaic("no colours wanted");
  } else if (replies.kitty) {
    c.mode = TerminalGraphics::kKitty;
    c.reason = who + " has kitty graphics";
  } else if (replies.sixel && geometry) {
    c.mode = TerminalGraphics::kSixel;
    c.reason = who + " has sixel";
  } else if (replies.sixel) {
    mosaic(who + " has sixel but did not tell its largest image");
  } else {
    mosaic(who + (replies.answered ? " has no pictures" : " did not answer"));
  }
  return c;
}

bool DrawsSextants(const char* term, const char* kitty_window_id) {
  return (term && std::string_view(term) == "xterm-kitty") || (kitty_window_id && *kitty_window_id);
}

// The order is the precedence: NO_COLOR beats everything, and TERM=linux stays at 16 colours even
// with COLORTERM=truecolor. Null pointers count as unset.
ColourDecision DecideColours(const char* term, const char* colorterm, std::string_view tmux_features,
                             const char* no_color) {
  const std::string_view t = term ? term : "", ct = colorterm ? colorterm : "";
  if (no_color && *no_color) return {ColourMode::kMono, "NO_COLOR is set"};
  if (t.ends_with("-mono") || t.ends_with("-m"))
    return {ColourMode::kMono, "TERM=" + std::string(t) + " has no colours"};
  if (t == "linux") return {ColourMode::k16, "the Linux console has 16 colours"};
  if (ct == "truecolor" || ct == "24bit") return {ColourMode::kTrueColour, "COLORTERM=" + std::string(ct)};
  // Compares whole entries: "256,RGB" is tried as "256", then "RGB". Without a further comma the
  // entry runs to the end, and `at` then passes the size and stops the loop.
  for (std::size_t at = 0; at <= tmux_features.size();) {
    const std::size_t comma = std::min(tmux_features.find(',', at), tmux_features.size());
    if (tmux_features.substr(at, comma - at) == "RGB") return {ColourMode::kTrueColour, "tmux's client has RGB colour"};
    at = comma + 1;
  }
  return {ColourMode::k256, tmux_features.empty() ? "COLORTERM does not say 24-bit"
                                                  : "COLORTERM does not say 24-bit, nor do tmux's client's features"};
}

std::string TmuxClientFeatures(const char* tmux, std::chrono::milliseconds timeout) {
  return TmuxDisplay(tmux, nullptr, "#{client_termfeatures}", timeout);
}

bool UnderMultiplexer(const char* tmux, const char* sty, const char* term) {
  return WhichMultiplexer(tmux, sty, term) != Multiplexer::kNone;
}

// Gives, for example, "terminal graphics: sixel, 256 colour registers, cells of 8 x 16 pixels (as
// asked)". Sizes not told are left out.
std::string Describe(const GraphicsChoice& c) {
  std::string s = "terminal graphics: ";
  switch (c.mode) {
    case TerminalGraphics::kKitty: s += "kitty"; break;
    case TerminalGraphics::kSixel:
      s += "sixel, " + std::to_string(c.registers) + " colour registers";
      if (c.sixel_width > 0) s += ", at most " + std::to_string(c.sixel_width) + " x " + std::to_string(c.sixel_height);
      break;
    case TerminalGraphics::kSextant: s += "sextant mosaic"; break;
    case TerminalGraphics::kQuadrant: s += "quadrant mosaic"; break;
    case TerminalGraphics::kHalf: s += "half-block mosaic"; break;
    case TerminalGraphics::kAuto: s += "auto"; break;
  }
  if (c.mode == TerminalGraphics::kSextant || c.mode == TerminalGraphics::kQuadrant ||
      c.mode == TerminalGraphics::kHalf) {
    switch (c.colours) {
      case ColourMode::kTrueColour: s += " in 24-bit colour"; break;
      case ColourMode::k256: s += " in 256 colours"; break;
      case ColourMode::k16: s += " in 16 colours"; break;
      case ColourMode::kMono: s += " in monochrome"; break;
    }
  }
  if (c.cell_width > 0)
    s += ", cells of " + std::to_string(c.cell_width) + " x " + std::to_string(c.cell_height) + " pixels";
  s += " (" + c.reason + ")";
  const bool mosaic = c.mode == TerminalGraphics::kSextant || c.mode == TerminalGraphics::kQuadrant ||
                      c.mode == TerminalGraphics::kHalf;
  if (mosaic && !c.colour_reason.empty()) s += "; colours: " + c.colour_reason;
  return s;
}

ColourDecision ColoursFromEnvironment(bool linux_console) {
  const char* colorterm = std::getenv("COLORTERM");
  // These must stay the values DecideColours accepts, as they decide whether tmux need be asked at
  // all.
  const bool said = colorterm && (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit");
  const std::string features = said || linux_console ? "" : TmuxClientFeatures(std::getenv("TMUX"), kQueryTimeout);
  return DecideColours(std::getenv("TERM"), colorterm, features, std::getenv("NO_COLOR"));
}

}  // namespace pc::terminal
