/*
 * Converts text between code page 437 bytes and UTF-8. Both directions run the same loop: a run of
 * printable ASCII is copied unchanged, then one other character goes through the tables of
 * Cp437.h, until the input is used up. Going to UTF-8 has no failure case. Coming back stops at
 * the first malformed or unmapped character, and out then keeps what was converted before it.
 */
#include "platform/Cp437Text.h"

#include <cstdint>
#include <cstdio>

#include "platform/Cp437.h"

namespace platform {

namespace {

// Decodes one UTF-8 character at `text[i]`; advances `i`. -1 when the
// bytes are not a well-formed, shortest-form character.
long DecodeOne(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  // Continuation bytes and 0xC0 or 0xC1 as lead give -1 above; a lead over 0xF4 falls into the
  // two-byte case there, so it is refused here.
  if (extra < 0 || lead > 0xF4) return -1;
  // The mask keeps the lead's payload bits: for 0xE2, extra is 2, the mask 0x0F and the payload 2.
  long ch = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return -1;
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return -1;
    ch = ch << 6 | (next & 0x3F);
    ++i;
  }
  static constexpr long kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // The bytes E0 80 80 decode to 0, below the 0x800 that three bytes must reach, so such overlong
  // forms are refused, as are surrogates.
  if (ch < kSmallest[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
  return ch;
}

// How many bytes from the start of `text` are printable ASCII (space to
// tilde), which code page 437 and UTF-8 write alike.
std::size_t PrintableAsciiRun(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= 0x20 && text[n] < 0x7F) ++n;
  return n;
}

std::string Describe(long ch) {
  char name[24];
  std::snprintf(name, sizeof name, "U+%04lX", ch);
  return name;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendCp437AsUtf8(out, bytes);
  return out;
}

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Printable ASCII is the same in both: taken a run at a time.
    const std::size_t run = PrintableAsciiRun(bytes.substr(i));
    out.append(bytes.substr(i, run));
    i += run;
    if (i == bytes.size()) break;
    const auto code = static_cast<std::uint8_t>(bytes[i++]);
    platform::AppendUtf8(out, code == 255 ? 0x00A0 : platform::Cp437Glyph(code));
  }
}

bool Utf8ToCp437(std::string_view utf8, std::string& out, std::string& reason) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t run = PrintableAsciiRun(utf8.substr(i));
    out.append(utf8.substr(i, run));
    i += run;
    if (i == utf8.size()) break;
    // Kept so that the message can quote the character's own bytes after DecodeOne has moved i
    // past them.
    const std::size_t start = i;
    const long ch = DecodeOne(utf8, i);
    if (ch < 0) {
      reason = "the text is not valid UTF-8";
      return false;
    }
    const int code = platform::Cp437Code(static_cast<char32_t>(ch));
    if (code < 0) {
      reason = ch == '\n' || ch == '\r' ? std::string("a line break, which a field cannot hold")
               : ch < 0x20 || ch == 0x7F
                   ? "the control character " + Describe(ch) + ", which a field cannot hold"
                   : "the character " + std::string(utf8.substr(start, i - start)) + " (" + Describe(ch) +
                         ") has no code in code page 437";
      return false;
    }
    out += static_cast<char>(code);
  }
  return true;
}

}  // namespace platform
