/*
 * Turns marked-up text into styled runs in two passes. matchedTags scans from left to right, lets
 * readTag decide whether each '<' starts a valid tag, and keeps only openers and closers that pair
 * up. parseRichText then walks those pairs, emitting the text between them and keeping a stack of
 * styles, so a closer brings back what held before its opener. Bytes of a rejected tag are not
 * skipped, so they come out as ordinary text.
 */
#include "platform/engine/GuiRichText.h"

#include <array>
#include <charconv>
#include <optional>

namespace gh::engine::gui {
namespace {

enum class TagKind { Bold, Italic, Size, Color };

// begin and end form a half-open byte range in the scanned text. color and size carry a parsed
// value only on openers of their own kind.
struct Tag {
  size_t begin = 0, end = 0;  // the bytes of "<...>"
  TagKind kind = TagKind::Bold;
  bool closing = false;
  bool matched = false;
  Color color;
  float size = 0;
};

struct NamedColor {
  std::string_view name;
  Color color;
};

constexpr float byte(int v) { return static_cast<float>(v) / 255.0f; }

// Names are compared exactly, so "red" is found but "Red" is not.
constexpr std::array kNamedColors{
    NamedColor{"aqua", {0, 1, 1, 1}},
    NamedColor{"black", {0, 0, 0, 1}},
    NamedColor{"blue", {0, 0, 1, 1}},
    NamedColor{"brown", {byte(0xa5), byte(0x2a), byte(0x2a), 1}},
    NamedColor{"cyan", {0, 1, 1, 1}},
    NamedColor{"darkblue", {0, 0, byte(0xa0), 1}},
    NamedColor{"fuchsia", {1, 0, 1, 1}},
    NamedColor{"green", {0, byte(0x80), 0, 1}},
    NamedColor{"grey", {byte(0x80), byte(0x80), byte(0x80), 1}},
    NamedColor{"lightblue", {byte(0xad), byte(0xd8), byte(0xe6), 1}},
    NamedColor{"lime", {0, 1, 0, 1}},
    NamedColor{"magenta", {1, 0, 1, 1}},
    NamedColor{"maroon", {byte(0x80), 0, 0, 1}},
    NamedColor{"navy", {0, 0, byte(0x80), 1}},
    NamedColor{"olive", {byte(0x80), byte(0x80), 0, 1}},
    NamedColor{"orange", {1, byte(0xa5), 0, 1}},
    NamedColor{"purple", {byte(0x80), 0, byte(0x80), 1}},
    NamedColor{"red", {1, 0, 0, 1}},
    NamedColor{"silver", {byte(0xc0), byte(0xc0), byte(0xc0), 1}},
    NamedColor{"teal", {0, byte(0x80), byte(0x80), 1}},
    NamedColor{"white", {1, 1, 1, 1}},
    NamedColor{"yellow", {1, 1, 0, 1}},
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Color> parseColor(std::string_view value) {
  if (!value.empty() && value.front() == '#') {
    value.remove_prefix(1);
    // Only even lengths get past this check, which keeps value[i + 1] below in range.
    if (value.size() != 6 && value.size() != 8) return std::nullopt;
    // For "#ff8000" the pairs give 255, 128 and 0, so the channels become 1, about 0.502 and 0;
    // the fourth keeps its initial 1 because no pair overwrites it.
    std::array<float, 4> channels{1, 1, 1, 1};
    for (size_t i = 0; i < value.size(); i += 2) {
      const int hi = hexDigit(value[i]), lo = hexDigit(value[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      channels[i / 2] = byte(hi * 16 + lo);
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
  }
  for (const auto& named : kNamedColors)
    if (named.name == value) return named.color;
  return std::nullopt;
}

// The tag starting at text[at] == '<', if it is one we know.
std::optional<Tag> readTag(std::string_view text, size_t at) {
  const size_t close = text.find('>', at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view body = text.substr(at + 1, close - at - 1);
  Tag tag;
  tag.begin = at;
  tag.end = close + 1;
  if (!body.empty() && body.front() == '/') {
    tag.closing = true;
    body.remove_prefix(1);
  }
  // Without '=' eq is npos and substr(0, eq) takes the whole body as the name. hasValue tells
  // "<b>" from "<b=>", whose value is empty too.
  const size_t eq = body.find('=');
  const std::string_view name = body.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
  const bool hasValue = eq != std::string_view::npos;
  if (name == "b" || name == "i") {
    if (hasValue) return std::nullopt;
    tag.kind = name == "b" ? TagKind::Bold : TagKind::Italic;
    return tag;
  }
  if (name == "color") {
    tag.kind = TagKind::Color;
    if (tag.closing) return hasValue ? std::nullopt : std::optional(tag);
    const auto color = parseColor(value);
    if (!color) return std::nullopt;
    tag.color = *color;
    return tag;
  }
  if (name == "size") {
    tag.kind = TagKind::Size;
    if (tag.closing) return hasValue ? std::nullopt : std::optional(tag);
    int size = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
    // Requiring end to reach the last byte refuses "12px", which from_chars would read as 12; an
    // empty or overflowing number fails through ec.
    if (ec != std::errc{} || end != value.data() + value.size() || size <= 0) return std::nullopt;
    tag.size = static_cast<float>(size);
    return tag;
  }
  return std::nullopt;
}

// Every known tag, with `matched` set on those that pair up properly.
std::vector<Tag> matchedTags(std::string_view text) {
  std::vector<Tag> tags;
  // Indices into tags of the openers still waiting for a partner, innermost last. They stay valid
  // because nothing is erased until the scan is over.
  std::vector<size_t> open;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    auto tag = readTag(text, at);
    // Only this one '<' is passed over: in "a < b <b>c</b>" the first candidate, " b <b", fails
    // and the real tag inside it is still found.
    if (!tag) continue;
    if (!tag->closing) {
      open.push_back(tags.size());
      tags.push_back(*tag);
      at = tag->end - 1;
      continue;
    }
    // Only the innermost open tag can be closed. In "<b><i>x</b>" the closer meets Italic, so
    // nothing pairs up and the whole string stays text.
    if (open.empty() || tags[open.back()].kind != tag->kind) continue;  // a stray closer is text
    tags[open.back()].matched = true;
    open.pop_back();
    tag->matched = true;
    tags.push_back(*tag);
    at = tag->end - 1;
  }
  std::erase_if(tags, [](const Tag& t) { return !t.matched; });
  return tags;
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, Color base) {
  std::vector<TextRun> runs;
  TextRun style{{}, false, false, base, 0};
  std::vector<TextRun> stack;
  size_t at = 0;
  auto flush = [&](size_t until) {
    // Adjacent tags, as in "<b><i>", leave nothing between them and must not yield an empty run.
    if (until <= at) return;
    TextRun run = style;
    run.text = text.substr(at, until - at);
    runs.push_back(run);
  };
  for (const Tag& tag : matchedTags(text)) {
    flush(tag.begin);
    at = tag.end;
    if (tag.closing) {
      // The pairs from matchedTags nest properly, so the stack holds an entry here. Restoring the
      // whole style makes c red again in "<color=red>a<color=blue>b</color>c</color>".
      style = stack.back();
      stack.pop_back();
      continue;
    }
    stack.push_back(style);
    switch (tag.kind) {
      case TagKind::Bold: style.bold = true; break;
      case TagKind::Italic: style.italic = true; break;
      case TagKind::Size: style.size = tag.size; break;
      case TagKind::Color: style.color = tag.color; break;
    }
  }
  flush(text.size());
  return runs;
}

// The base colour has no effect, since only the text of the runs is kept.
std::string plainText(std::string_view text) {
  std::string out;
  for (const TextRun& run : parseRichText(text, Color{})) out += run.text;
  return out;
}

}  // namespace gh::engine::gui
