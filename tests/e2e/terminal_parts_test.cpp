// The terminal backend's parts that need no terminal: glyph table, key
// decoding, colour mapping, printer port, the text left after the end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/terminal/CellGrid.h"
#include "platform/terminal/ColorMap.h"
#include "platform/Cp437.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/printer/PrintCommand.h"
#include "platform/printer/PrinterPort.h"
#include "platform/terminal/NarrowGlyphs.h"
#include "platform/terminal/TooSmallMessage.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"

namespace pt = platform::terminal;

namespace {

// --- Code page 437 ----------------------------------------------------------

// The C library's own IBM437 converter, as an independent reference.
char32_t ReferenceGlyph(unsigned char code) {
  // UTF-32LE names its byte order, so the converter writes exactly four bytes for one character
  // and no byte order mark.
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  // iconv_open reports failure as -1 and not as null. EXPECT is used because gtest's ASSERT macros
  // work only in functions that return void.
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(code)};
  unsigned char out[4] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = 4;
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // Puts the four bytes together, lowest first: code 130 converts to E9 00 00 00, which gives
  // U+00E9. The last byte is widened before its shift so that it cannot run into an int's sign
  // bit.
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

TEST(Cp437, UpperHalfMatchesReferenceBothWays) {
  for (int code = 128; code <= 255; ++code) {
    SCOPED_TRACE(code);
    const char32_t reference = ReferenceGlyph(static_cast<unsigned char>(code));
    // Code 255 is left out in this direction: the reference has a no-break space there, while
    // Cp437Glyph gives an ordinary one, as the next test checks. The way back from the no-break
    // space must still give 255.
    if (code < 255) {
      EXPECT_EQ(platform::Cp437Glyph(static_cast<std::uint8_t>(code)), reference);
    }
    EXPECT_EQ(platform::Cp437UpperCode(reference), code);
  }
}

// Codes below 32 have glyphs on the PC screen, such as 3 for a heart. Codes 0 and 255 show as a
// plain space, and ASCII maps to itself.
TEST(Cp437, ControlCodesShowAsPictographs) {
  const struct {
    int code;
    char32_t glyph;
  } cases[] = {{0, U' '},       {1, U'\u263A'},  {3, U'\u2665'},  {7, U'\u2022'},
               {10, U'\u25D9'}, {13, U'\u266A'}, {16, U'\u25BA'}, {17, U'\u25C4'},
               {18, U'\u2195'}, {19, U'\u203C'}, {24, U'\u2191'}, {25, U'\u2193'},
               {26, U'\u2192'}, {27, U'\u2190'}, {31, U'\u25BC'}, {32, U' '},
               {65, U'A'},      {126, U'~'},     {127, U'\u2302'}, {255, U' '}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
  }
  // 'A' is in the code page but not in its upper half, so the lookup answers -1 just as for a
  // character the page lacks; callers have to handle ASCII themselves.
  EXPECT_EQ(platform::Cp437UpperCode(U'A'), -1);
  EXPECT_EQ(platform::Cp437UpperCode(U'\u20AC'), -1);  // euro sign: not in the code page
}

TEST(Cp437, EveryGlyphTakesOneColumn) {
  // wcwidth follows LC_CTYPE and would not know these characters in the default C locale.
  // setlocale returns null when the locale is absent, and the widths would then mean nothing.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int code = 0; code <= 255; ++code) {
    // The screen is a grid of one-column cells, so a glyph of width 0 or 2 would shift the rest of
    // its row.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(platform::Cp437Glyph(static_cast<std::uint8_t>(code)))), 1)
        << code;
  }
}

// One case for each encoded length, from one to four bytes.
TEST(Cp437, Utf8Encoding) {
  const struct {
    char32_t ch;
    const char* utf8;
  } cases[] = {{U'A', "A"},
               {U'\u00E9', "\xc3\xa9"},
               {U'\u2554', "\xe2\x95\x94"},
               {U'\U0001F600', "\xf0\x9f\x98\x80"}};
  for (const auto& c : cases) {
    // A new string for each case, since AppendUtf8 adds to what is already there.
    std::string out;
    platform::AppendUtf8(out, c.ch);
    EXPECT_EQ(out, c.utf8);
  }
}

// --- Key decoding -----------------------------------------------------------

struct DecodeCase {
  const char* name;
  std::string bytes;
  bool expireAtEnd;  // nothing more arrives in time after the bytes
  // Codes in the order they are taken; an extended key fills two places, 0 and then its scan code.
  std::vector<int> keys;
};

// Feeds all the bytes before taking a key, so that effects on the queue show, such as Ctrl-C
// discarding keys not yet read. Expire stands for the reader's timeout, after which an unfinished
// sequence has to be settled.
std::vector<int> Decode(const std::string& bytes, bool expireAtEnd) {
  pt::KeyDecoder decoder;
  // Unsigned, so that bytes above 127 reach the decoder as 128 to 255 and not as negative numbers.
  for (unsigned char b : bytes) decoder.Feed(b);
  if (expireAtEnd) decoder.Expire();
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

TEST(KeyDecoder, Sequences) {
  // Literals are split after \x1b where a hex digit follows, because the escape would take it in:
  // "\x1bd" is one character, not ESC and d. The NUL case gives its length, as the string would
  // otherwise end at the NUL.
  const DecodeCase cases[] = {
      {"plain letters", "aZ5 ", false, {'a', 'Z', '5', ' '}},
      {"control keys", "\x03\x01\x11\x13\x19\x1a\t", false, {3, 1, 17, 19, 25, 26, 9}},
      {"Enter as CR or LF", "\r\n", false, {13, 13}},
      {"Backspace as DEL or BS", "\x7f\x08", false, {8, 8}},
      {"NUL is no key", std::string("\0a", 2), false, {'a'}},
      {"lone Esc", "\x1b", true, {27}},
      {"two lone Escs", "\x1b\x1b", true, {27, 27}},
      {"three lone Escs", "\x1b\x1b\x1b", true, {27, 27, 27}},
      // Alt chords: ESC and the key's bytes at once. Dropped whole.
      {"Alt+letter", "\x1b" "d" "\x1b" "f", false, {}},
      {"Alt+letter, then a letter", "\x1b" "d" "a", false, {'a'}},
      {"Alt+digit", "\x1b" "1" "\x1b" "0", false, {}},
      {"Alt+Shift+letter", "\x1b" "D", false, {}},
      {"Alt+Enter, Alt+Tab, Alt+Backspace", "\x1b\r\x1b\t\x1b\x7f", false, {}},
      {"Alt+letter outside ASCII", "\x1b\xc3\xa9" "z", false, {'z'}},
      {"Alt+cursor key", "\x1b\x1b[A\x1b\x1bOP" "z", false, {'z'}},
      {"Alt+Shift+O alone", "\x1bO", true, {}},
      {"Esc, then Alt+letter", "\x1b\x1b" "x", false, {27}},
      {"Alt+Ctrl-C is Ctrl-C", "\x1b\x03", false, {3}},
      // Ctrl-C goes ahead of what is queued.
      {"Ctrl-C after a paste", "abcdef\x1b[A\x03" "gh", false, {3, 'g', 'h'}},
      {"xterm cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", false, {0, 72, 0, 80, 0, 77, 0, 75}},
      {"application cursor keys", "\x1bOA\x1bOD", false, {0, 72, 0, 75}},
      {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", false, {0, 71, 0, 79, 0, 71, 0, 79}},
      {"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~", false,
       {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81, 0, 71, 0, 79}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F1-F5 vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", false,
       {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", false,
       {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
      {"F1-F5 Linux console", "\x1b[[A\x1b[[E", false, {0, 59, 0, 63}},
      // Ctrl+Right, Shift+Delete (no PC key), Shift+F2.
      {"modifiers give the PC's codes", "\x1b[1;5C\x1b[3;2~\x1b[1;2Q", false, {0, 116, 0, 85}},
      {"keypad Enter", "\x1bOM", false, {13}},
      {"unknown sequences are swallowed", "\x1b[23~\x1b[200~\x1b[99x\x1bOz\x1b[[Zq", false, {'q'}},
      {"overlong parameters are swallowed", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12~z", false, {'z'}},
      {"cut-off sequence is dropped", "\x1b[1", true, {}},
      {"cut-off sequence, then typing", "\x1b[" "\x01", false, {1}},
      {"Esc inside a sequence starts anew", "\x1b[\x1b[A", false, {0, 72}},
      {"UTF-8 letters in the code page", "\xc3\xa9\xc3\x9f\xc2\xa3", false, {130, 225, 156}},
      {"UTF-8 frame glyph", "\xe2\x95\x94", false, {201}},
      {"UTF-8 outside the code page", "\xe2\x82\xac" "a", false, {'a'}},
      {"stray continuation byte", "\xa9" "a", false, {'a'}},
      {"cut-off UTF-8, then ASCII", "\xc3" "a", false, {'a'}},
      {"cut-off UTF-8 at the end", "\xe2\x95", true, {}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes, c.expireAtEnd), c.keys) << c.name;
  }
}

// Every cursor and function key with every modifier, as each terminal
// sends it. The PC's codes: Shift+F1..F10 84..93, Ctrl+F1..F10 94..103,
// Ctrl with Left 115, Right 116, End 117, PgDn 118, Home 119, PgUp 132;
// Alt, Meta and every other combination give no key.
struct KeyRow {
  const char* name;
  std::string xterm;     // the plain key's CSI sequence without ESC [, "A" or "15~"
  // Needed beside the xterm form because F1 to F4 differ as well: F1 is "\x1b[11~" here and ends
  // in P there.
  std::string urxvt;     // urxvt's plain sequence (Home and End differ)
  // For F1 to F10 these look like plain function keys ("\x1b[23~" to "\x1b[34~"), so the decoder
  // cannot tell them apart without knowing the terminal type.
  std::string urxvtShift;
  std::string urxvtCtrl;
  // Shift with a cursor or editing key is 0 throughout the table; only the function keys have a
  // shifted code.
  int plain, shift, ctrl;  // PC scan codes; 0: no key
};

// Built once on the first call and then handed out by reference, so the rows outlive the loops
// that use them.
const std::vector<KeyRow>& KeyRows() {
  static const std::vector<KeyRow> rows = {
      {"Up", "A", "\x1b[A", "\x1b[a", "\x1bOa", 72, 0, 0},
      {"Down", "B", "\x1b[B", "\x1b[b", "\x1bOb", 80, 0, 0},
      {"Right", "C", "\x1b[C", "\x1b[c", "\x1bOc", 77, 0, 116},
      {"Left", "D", "\x1b[D", "\x1b[d", "\x1bOd", 75, 0, 115},
      {"Home", "H", "\x1b[7~", "\x1b[7$", "\x1b[7^", 71, 0, 119},
      {"End", "F", "\x1b[8~", "\x1b[8$", "\x1b[8^", 79, 0, 117},
      {"Insert", "2~", "\x1b[2~", "\x1b[2$", "\x1b[2^", 82, 0, 0},
      {"Delete", "3~", "\x1b[3~", "\x1b[3$", "\x1b[3^", 83, 0, 0},
      {"PgUp", "5~", "\x1b[5~", "\x1b[5$", "\x1b[5^", 73, 0, 132},
      {"PgDn", "6~", "\x1b[6~", "\x1b[6$", "\x1b[6^", 81, 0, 118},
      {"F1", "P", "\x1b[11~", "\x1b[23~", "\x1b[11^", 59, 84, 94},
      {"F2", "Q", "\x1b[12~", "\x1b[24~", "\x1b[12^", 60, 85, 95},
      {"F3", "R", "\x1b[13~", "\x1b[25~", "\x1b[13^", 61, 86, 96},
      {"F4", "S", "\x1b[14~", "\x1b[26~", "\x1b[14^", 62, 87, 97},
      {"F5", "15~", "\x1b[15~", "\x1b[28~", "\x1b[15^", 63, 88, 98},
      {"F6", "17~", "\x1b[17~", "\x1b[29~", "\x1b[17^", 64, 89, 99},
      {"F7", "18~", "\x1b[18~", "\x1b[31~", "\x1b[18^", 65, 90, 100},
      {"F8", "19~", "\x1b[19~", "\x1b[32~", "\x1b[19^", 66, 91, 101},
      {"F9", "20~", "\x1b[20~", "\x1b[33~", "\x1b[20^", 67, 92, 102},
      {"F10", "21~", "\x1b[21~", "\x1b[34~", "\x1b[21^", 68, 93, 103},
  };
  return rows;
}

// xterm's and VTE's form of the key with modifier number m: CSI 1;m X or
// CSI n;m ~.
std::string XtermSequence(const KeyRow& row, int m) {
  // A key ending in '~' takes the modifier after its number, so "15~" with 5 gives ESC [15;5~. A
  // letter key has no number and gets a 1 in front: "A" with 5 gives ESC [1;5A.
  const std::string& key = row.xterm;
  if (key.back() == '~') return "\x1b[" + key.substr(0, key.size() - 1) + ";" + std::to_string(m) + "~";
  return "\x1b[1;" + std::to_string(m) + key;
}

// The callers append a z to each sequence. It must come out last and alone: left-over bytes of the
// sequence would add keys, and a decoder that swallowed too much would lose the z.
std::vector<int> Expected(int scanCode) {
  if (scanCode == 0) return {'z'};
  return {0, scanCode, 'z'};
}

// Like Decode, but for a given terminal type and without Expire: the sequences tested here must be
// settled by their own bytes and the z, without a timeout.
std::vector<int> DecodeAs(pt::ShiftedFunctionKeys shifted, const std::string& bytes) {
  pt::KeyDecoder decoder(shifted);
  for (unsigned char b : bytes) decoder.Feed(b);
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

TEST(KeyDecoder, ModifiedKeysOfEveryTerminal) {
  using pt::ShiftedFunctionKeys;
  // Modifier numbers: 2 Shift, 3 Alt, 4 Alt+Shift, 5 Ctrl, 6 Ctrl+Shift,
  // 7 Ctrl+Alt, 8 Ctrl+Alt+Shift, 9 Meta.
  for (const KeyRow& row : KeyRows()) {
    // Number 1 means no modifier, written out in full, and must give the same as the plain key.
    for (int m = 1; m <= 9; ++m) {
      // Only Shift alone (2) and Ctrl alone (5) may reach a code of their own; the remaining
      // combinations are expected to be dropped. Ctrl+Shift+F1 gives nothing although both single
      // ones do.
      const int wanted = m == 1 ? row.plain : m == 2 ? row.shift : m == 5 ? row.ctrl : 0;
      const std::string xterm = XtermSequence(row, m) + "z";
      EXPECT_EQ(DecodeAs(ShiftedFunctionKeys::kAsModifier, xterm), Expected(wanted))
          << "xterm/VTE " << row.name << " modifier " << m;
      // Picks F1 to F4, whose xterm form is a single letter from P to S. The cursor keys, Home and
      // End end in earlier letters, and the others have two or more characters.
      if (row.xterm.size() == 1 && row.xterm[0] >= 'P') {
        // konsole: F1..F4 as SS3 with the modifier alone (SS3 3 Q: Alt+F2).
        const std::string konsole = "\x1bO" + (m == 1 ? "" : std::to_string(m)) + row.xterm + "z";
        EXPECT_EQ(DecodeAs(ShiftedFunctionKeys::kAsModifier, konsole), Expected(wanted))
            << "konsole " << row.name << " modifier " << m;
      }
    }
    const ShiftedFunctionKeys rxvt = ShiftedFunctionKeys::kRxvt;
    EXPECT_EQ(DecodeAs(rxvt, row.urxvt + "z"), Expected(row.plain)) << "urxvt " << row.name;
    EXPECT_EQ(DecodeAs(rxvt, row.urxvtShift + "z"), Expected(row.shift)) << "urxvt Shift+" << row.name;
    EXPECT_EQ(DecodeAs(rxvt, row.urxvtCtrl + "z"), Expected(row.ctrl)) << "urxvt Ctrl+" << row.name;
    // urxvt marks Alt by one more ESC in front. The whole chord must go, without a lone Esc or the
    // plain key coming out of it.
    EXPECT_EQ(DecodeAs(rxvt, "\x1b" + row.urxvt + "z"), Expected(0)) << "urxvt Alt+" << row.name;
  }
  // The Linux console numbers Shift+F1..F8 from CSI 25~; elsewhere CSI 23~
  // and 24~ are F11 and F12, which the PC programs never had.
  const std::vector<std::pair<std::string, int>> linux = {
      {"\x1b[25~", 84}, {"\x1b[26~", 85}, {"\x1b[28~", 86}, {"\x1b[29~", 87},
      {"\x1b[31~", 88}, {"\x1b[32~", 89}, {"\x1b[33~", 90}, {"\x1b[34~", 91},
      {"\x1b[23~", 0},  {"\x1b[24~", 0}};
  for (const auto& [bytes, code] : linux) {
    EXPECT_EQ(DecodeAs(ShiftedFunctionKeys::kLinuxConsole, bytes + "z"), Expected(code)) << bytes;
    // The same bytes without the Linux console's numbering: none of them is a PC key, so the z
    // alone remains.
    EXPECT_EQ(DecodeAs(ShiftedFunctionKeys::kAsModifier, bytes + "z"), Expected(0)) << bytes;
  }
}

TEST(KeyDecoder, ShiftedFunctionKeysFollowTheTerminalType) {
  using pt::ShiftedFunctionKeys;
  EXPECT_EQ(pt::ShiftedFunctionKeysOf("rxvt-unicode-256color"), ShiftedFunctionKeys::kRxvt);
  EXPECT_EQ(pt::ShiftedFunctionKeysOf("rxvt"), ShiftedFunctionKeys::kRxvt);
  EXPECT_EQ(pt::ShiftedFunctionKeysOf("linux"), ShiftedFunctionKeys::kLinuxConsole);
  // Types without a numbering of their own, the empty one included, fall back to reading modifiers
  // from the sequence.
  for (const char* type : {"xterm-256color", "tmux-256color", "screen", "vt220", ""}) {
    EXPECT_EQ(pt::ShiftedFunctionKeysOf(type), ShiftedFunctionKeys::kAsModifier) << type;
  }
}

// Letters as xterm sends them with modifyOtherKeys (CSI 27;m;c ~) and as the
// CSI c;m u form does: capitals, control codes and Ctrl-C arrive as typed.
TEST(KeyDecoder, EncodedLettersAndControlKeys) {
  // Each entry gives the character's number and the modifier. Ctrl keeps the low five bits: 121
  // and 89, small and capital Y, both give 25, and 99 gives 3. Numbers above 127 are Unicode and
  // are turned into the code page: 233 (é) becomes 130.
  const DecodeCase cases[] = {
      {"Shift+a is A", "\x1b[27;2;65~\x1b[65;2u", false, {'A', 'A'}},
      {"plain letters", "\x1b[27;1;97~\x1b[97u", false, {'a', 'a'}},
      {"Ctrl-Y", "\x1b[27;5;121~\x1b[121;5u", false, {25, 25}},
      {"Ctrl+Shift+Y is Ctrl-Y", "\x1b[27;6;89~", false, {25}},
      {"Ctrl-C ahead of a paste", "abc\x1b[27;5;99~", false, {3}},
      {"Ctrl-C in the u form", "ab\x1b[99;5u", false, {3}},
      {"Ctrl+Alt+C is Ctrl-C", "\x1b[27;7;99~", false, {3}},
      {"Alt+letter is dropped", "\x1b[27;3;97~\x1b[97;3u\x1b[27;9;97~z", false, {'z'}},
      {"Enter, Tab, Backspace, Esc", "\x1b[13u\x1b[9u\x1b[127u\x1b[27u", false, {13, 9, 8, 27}},
      {"Shift+Tab and Ctrl+Enter are no keys", "\x1b[27;2;9~\x1b[27;5;13~z", false, {'z'}},
      {"a letter of the code page", "\x1b[233u\x1b[27;2;201~", false, {130, 144}},
      {"Ctrl with a digit is no key", "\x1b[27;5;49~z", false, {'z'}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes, c.expireAtEnd), c.keys) << c.name;
  }
}

TEST(KeyDecoder, CtrlCAfterHalfAnExtendedKeyKeepsItsScanCode) {
  pt::KeyDecoder decoder;
  // Queues 0, 60, 'a' and 'b': F2's two codes and two letters.
  for (unsigned char b : std::string("\x1bOQ" "ab")) decoder.Feed(b);
  ASSERT_EQ(decoder.TakeKey(), 0);  // F2's prefix taken, its scan code waiting
  // Ctrl-C discards the waiting letters but must leave the 60: a reader that has taken the 0
  // expects a scan code next and would otherwise take the 3 for it.
  decoder.Feed(0x03);
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  EXPECT_EQ(keys, (std::vector<int>{60, 3}));
}

TEST(KeyDecoder, TellsTheReaderHowLongToWait) {
  pt::KeyDecoder decoder;
  // Negative means that nothing is pending and the reader may wait without a limit, the same
  // convention poll uses for its timeout.
  EXPECT_LT(decoder.ExpiryMilliseconds(), 0);
  decoder.Feed(0x1b);
  EXPECT_EQ(decoder.ExpiryMilliseconds(), pt::KeyDecoder::kEscapeWaitMs);
  EXPECT_FALSE(decoder.HasKey());  // a lone Esc waits for the expiry
  // After ESC [ a sequence is surely under way, so a different wait applies than for an Esc that
  // may be a key by itself.
  decoder.Feed('[');
  EXPECT_EQ(decoder.ExpiryMilliseconds(), pt::KeyDecoder::kSequenceWaitMs);
  decoder.Feed('A');
  // The sequence is complete, so there is nothing left to expire, even though its key has not been
  // taken yet.
  EXPECT_LT(decoder.ExpiryMilliseconds(), 0);
  // The first byte of a two-byte UTF-8 character; it waits for its second byte as long as a
  // sequence does.
  decoder.Feed(0xc3);
  EXPECT_EQ(decoder.ExpiryMilliseconds(), pt::KeyDecoder::kSequenceWaitMs);
}

// --- Colours ----------------------------------------------------------------

TEST(ColorMap, PcToCursesNumbers) {
  // PC: blue 1, cyan 3, red 4, brown 6; curses: red 1, yellow 3, blue 4, cyan 6.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The PC has blue in bit 0 and red in bit 2 and curses has them the other way round, while green
  // and the bright bit stay: 1 becomes 4, 6 becomes 3 and 9 becomes 12.
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pt::CursesColor(pc), expected[pc]) << pc;
}

TEST(ColorMap, DepthFromTerminal) {
  EXPECT_EQ(pt::ChooseColorDepth(true, 256, 65536), pt::ColorDepth::kSixteen);
  EXPECT_EQ(pt::ChooseColorDepth(true, 16, 256), pt::ColorDepth::kSixteen);
  // Sixteen foregrounds on eight backgrounds need 128 pairs, so 64 are too few and the terminal is
  // treated as one with eight colours. Those need all 64, which is why 16 pairs give no colour at
  // all.
  EXPECT_EQ(pt::ChooseColorDepth(true, 16, 64), pt::ColorDepth::kEight);
  EXPECT_EQ(pt::ChooseColorDepth(true, 8, 64), pt::ColorDepth::kEight);
  EXPECT_EQ(pt::ChooseColorDepth(true, 8, 16), pt::ColorDepth::kNone);
  EXPECT_EQ(pt::ChooseColorDepth(false, 0, 0), pt::ColorDepth::kNone);
}

TEST(ColorMap, SixteenColoursGiveOnePairPerCombination) {
  std::set<short> pairs;
  for (int attribute = 0; attribute < 128; ++attribute) {
    const pt::CellStyle style = pt::StyleFor(pt::ColorDepth::kSixteen, attribute);
    // Pair 0 is avoided because curses keeps it for the default colours.
    EXPECT_GE(style.pair, 1);
    EXPECT_LE(style.pair, 128);
    EXPECT_FALSE(style.bold);
    pairs.insert(style.pair);
  }
  // With 128 attributes and pairs limited to 1 to 128, this count means that no two attributes
  // share a pair and none is left over.
  EXPECT_EQ(pairs.size(), 128u);
  // The blink bit does not change the colours.
  EXPECT_EQ(pt::StyleFor(pt::ColorDepth::kSixteen, 0x9F).pair,
            pt::StyleFor(pt::ColorDepth::kSixteen, 0x1F).pair);
}

TEST(ColorMap, EightColoursUseBoldForBrightForegrounds) {
  std::set<short> pairs;
  for (int attribute = 0; attribute < 128; ++attribute) {
    const pt::CellStyle style = pt::StyleFor(pt::ColorDepth::kEight, attribute);
    EXPECT_EQ(style.bold, (attribute & 8) != 0) << attribute;
    // Brightness is carried by bold alone: 0x1F and 0x17 have the same pair and differ in the bold
    // flag.
    EXPECT_EQ(style.pair, pt::StyleFor(pt::ColorDepth::kEight, attribute & ~8).pair);
    EXPECT_LT(style.pair, 64);
    pairs.insert(style.pair);
  }
  // Eight foregrounds times eight backgrounds; each pair is used by two attributes.
  EXPECT_EQ(pairs.size(), 64u);
  // Light grey on black is what pair 0 stands for here, so it needs no pair of its own.
  EXPECT_EQ(pt::StyleFor(pt::ColorDepth::kEight, 0x07).pair, 0);
}

// White on blue keeps both its parts without colour: the background turns into reverse and the
// bright foreground into bold. Light grey on black is the plain style.
TEST(ColorMap, WithoutColoursBackgroundShowsAsReverse) {
  EXPECT_TRUE(pt::StyleFor(pt::ColorDepth::kNone, 0x1F).reverse);
  EXPECT_TRUE(pt::StyleFor(pt::ColorDepth::kNone, 0x1F).bold);
  EXPECT_FALSE(pt::StyleFor(pt::ColorDepth::kNone, 0x07).reverse);
  EXPECT_FALSE(pt::StyleFor(pt::ColorDepth::kNone, 0x07).bold);
}

// Black on light grey (field boxes, the chosen menu item) must differ from
// the window's labels around it.
TEST(ColorMap, WithoutColoursLightGreyBackgroundIsUnderlined) {
  const struct {
    std::uint8_t attribute;
    bool bold, reverse, underline;
  } cases[] = {{0x70, false, false, true},  {0x7F, true, false, true},
               {0x1F, true, true, false},   {0x1E, true, true, false},
               {0x4F, true, true, false},   {0x07, false, false, false},
               {0x0F, true, false, false}};
  for (const auto& c : cases) {
    const pt::CellStyle style = pt::StyleFor(pt::ColorDepth::kNone, c.attribute);
    // Widened to int for the message, because a std::uint8_t is printed as a character.
    EXPECT_EQ(style.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(style.reverse, c.reverse) << int(c.attribute);
    EXPECT_EQ(style.underline, c.underline) << int(c.attribute);
  }
  for (pt::ColorDepth depth : {pt::ColorDepth::kEight, pt::ColorDepth::kSixteen}) {
    // Where colours exist the grey background shows by itself, and an underline would only be
    // added noise.
    EXPECT_FALSE(pt::StyleFor(depth, 0x70).underline);
  }
}

// --- Printer port -----------------------------------------------------------

class PrinterPortTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return directory_.Path(name); }
  // Holds the bytes that careless handling would change: NUL, line ends, control codes and
  // everything above 127.
  static std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }

  const test_support::TempDir directory_{"printer"};
};

TEST_F(PrinterPortTest, FileGetsEveryByteAppended) {
  // Has no line end, so the comparison also shows that nothing is put between the old content and
  // the new.
  std::ofstream(Path("LPT1")) << "BEFORE";
  platform::printer::PrinterPort port;
  ASSERT_EQ(port.Open(Path("LPT1")), 0);
  EXPECT_EQ(port.Write(AllBytes()), 0);
  EXPECT_EQ(port.Write("\x0c"), 0);
  port.Close();
  EXPECT_EQ(test_support::ReadFileIfAny(Path("LPT1")), "BEFORE" + AllBytes() + "\x0c");
}

TEST_F(PrinterPortTest, FileIsCreatedWhenAbsent) {
  platform::printer::PrinterPort port;
  ASSERT_EQ(port.Open(Path("LPT1")), 0);
  EXPECT_EQ(port.Write("X"), 0);
  // Read while the port is still open: once Write returns, the bytes must be in the file and not
  // in a buffer of the process.
  EXPECT_EQ(test_support::ReadFileIfAny(Path("LPT1")), "X");
  struct stat info {};
  ASSERT_EQ(stat(Path("LPT1").c_str(), &info), 0);
  // The port may be given a device or a pipe, but what it creates itself has to be a plain file.
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

// An open error stays with the port. Callers may ignore the result of Open and still learn of the
// failure at each Write, with the same code.
TEST_F(PrinterPortTest, FailedOpenIsReportedByEveryWrite) {
  std::filesystem::create_directory(Path("LPT1"));
  const struct {
    std::string path;
    int code;
  } cases[] = {{Path("LPT1"), platform::DosCodeFromErrno(EISDIR)},
               {Path("missing/LPT1"), platform::DosCodeFromErrno(ENOENT)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // 0 means success, so an errno that mapped to 0 would let the comparisons below pass without a
    // failure being reported.
    ASSERT_NE(c.code, 0);
    platform::printer::PrinterPort port;
    EXPECT_EQ(port.Open(c.path), c.code);
    EXPECT_EQ(port.Write("A"), c.code);
    EXPECT_EQ(port.Write("B"), c.code);
  }
}

TEST_F(PrinterPortTest, FullDeviceIsDiskWriteError) {
  platform::printer::PrinterPort port;
  // Linux's /dev/full opens normally and fails each write with "no space left", so the error can
  // arise only at Write.
  ASSERT_EQ(port.Open("/dev/full"), 0);
  EXPECT_EQ(port.Write("A"), platform::dos::kDiskWrite);
}

TEST_F(PrinterPortTest, PlainFileIsCreatedOnlyWhenTheFirstByteIsPrinted) {
  platform::printer::PrinterPort port;
  ASSERT_EQ(port.Open(Path("LPT1")), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("LPT1")));
  // Printing nothing counts as no print: an empty Write succeeds but creates no file, and neither
  // does Close.
  EXPECT_EQ(port.Write(""), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("LPT1")));
  port.Close();
  EXPECT_FALSE(std::filesystem::exists(Path("LPT1")));
}

// A reader on the pipe: opened before the printer writes (as a reader that is
// waiting would be), read by a thread that can slow down, stop or go away.
class PipeReader {
 public:
  // kStopped keeps the pipe open but reads nothing, so the writer meets a full pipe; the two
  // closing paces make it meet a pipe without a reader.
  enum class Pace { kFull, kSlow, kStopped, kClosesAfter64K, kClosesAfterTen };
  PipeReader(const std::string& path, Pace pace) {
    // O_NONBLOCK lets the open return although nobody writes yet. It is done here and not in the
    // thread, so a reader surely exists once the constructor is through.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    fcntl(fd_, F_SETFL, 0);  // reads wait for bytes
    thread_ = std::thread([this, pace] { Read(pace); });
  }
  ~PipeReader() { Stop(); }
  // Joins before closing, so the thread never works on a closed descriptor. A second call, as from
  // the destructor, finds nothing to do. The received string has no lock, so tests read it after
  // this.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // What was read, and the number of ends of input seen.
  std::string received;
  // Atomic because tests watch it while the thread runs. It counts reads that returned 0, so one
  // absent writer may be counted several times; tests compare it with a minimum.
  std::atomic<int> ends{0};

 private:
  void Read(Pace pace) {
    char buffer[16384];
    while (!stop_) {
      if (pace == Pace::kStopped) {
        usleep(10000);
        continue;
      }
      if ((pace == Pace::kClosesAfter64K && received.size() >= 65536) ||
          (pace == Pace::kClosesAfterTen && received.size() >= 10)) {
        close(fd_);
        // Tells Stop that the descriptor is already closed; closing the number again could hit a
        // file opened since.
        fd_ = -1;
        return;
      }
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 20 ms at a time, so the thread notices stop_ even when no bytes come; a read
      // that blocks would keep Stop waiting.
      if (poll(&p, 1, 20) <= 0) continue;
      // In the last case asks for no more than is missing from ten bytes, so that the rest of the
      // job stays unread in the pipe when the reader leaves.
      const std::size_t want = pace == Pace::kSlow             ? 4096
                               : pace == Pace::kClosesAfterTen ? 10 - received.size()
                                                               : sizeof buffer;
      const ssize_t n = read(fd_, buffer, want);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) {
        ++ends;
        usleep(5000);  // no writer for now; one may come back
      }
      if (pace == Pace::kSlow) usleep(20000);
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct PipeCase {
  const char* name;
  bool reader;
  // Without a reader it still decides the size of the job, but nothing else.
  PipeReader::Pace pace;
  int timeoutMs;       // short only where the timeout is what is tested
  int code;            // of the job's write
  const char* cause;   // the failure in words
};

TEST_F(PrinterPortTest, PipeFailsUnlessItsReaderTakesEverything) {
  // 1 MiB, while a Linux pipe holds 64 KiB by default: the writer cannot finish without a reader
  // that keeps taking bytes.
  const std::string job(1 << 20, 'x');  // far more than the pipe holds
  const PipeCase cases[] = {
      {"no reader", false, PipeReader::Pace::kFull, 5000, 152, "no program reads the printer pipe"},
      {"reader goes away", true, PipeReader::Pace::kClosesAfter64K, 5000, 152,
       "no program reads the printer pipe"},
      {"reader stops reading", true, PipeReader::Pace::kStopped, 300, 160,
       "the printer took nothing for 0.3 s"},
      // 4 KiB every 20 ms: far slower than the writer, yet never seconds
      // without progress, even on a loaded machine.
      {"slow reader", true, PipeReader::Pace::kSlow, 5000, 0, ""},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("LPT1"));
    ASSERT_EQ(mkfifo(Path("LPT1").c_str(), 0644), 0);
    platform::printer::PrinterPort port;
    ASSERT_EQ(port.Open(Path("LPT1"), c.timeoutMs), 0);  // no reader is no failure yet
    std::optional<PipeReader> reader;
    // The reader comes after Open and before Write, so a reader that appears late is enough. The
    // optional is destroyed at the end of each round, which also stops its thread.
    if (c.reader) reader.emplace(Path("LPT1"), c.pace);
    // At 4 KiB every 20 ms the full job would take over five seconds. 200000 bytes need 49 reads,
    // about one second.
    const std::string small = c.pace == PipeReader::Pace::kSlow ? std::string(200000, 'y') : job;
    EXPECT_EQ(port.Write(small), c.code);
    EXPECT_EQ(port.FailureCause(), c.cause);
    if (c.code != 0) {
      // The rest of the job is not sent after a gap.
      EXPECT_EQ(port.Write("more"), c.code);
    }
    // Ending the job must not hide its failure: the code of the failed write comes back once more.
    EXPECT_EQ(port.EndJob(), c.code);
    if (reader) {
      // The reader drains what the pipe still holds, up to the job's end.
      if (c.code == 0) test_support::WaitUntil([&] { return reader->ends > 0; });
      reader->Stop();
      if (c.code == 0) {
        EXPECT_EQ(reader->received.size(), small.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes.
        EXPECT_TRUE(reader->received == small);
      } else {
        EXPECT_LT(reader->received.size(), small.size());
      }
    }
  }
}

// A job small enough for the pipe's buffer is taken by the kernel at once;
// it is printed only if the reader reads it all before going away.
TEST_F(PrinterPortTest, BytesLeftInThePipeByAReaderThatWentAwayAreAFailure) {
  ASSERT_EQ(mkfifo(Path("LPT1").c_str(), 0644), 0);
  platform::printer::PrinterPort port;
  ASSERT_EQ(port.Open(Path("LPT1"), 5000), 0);
  PipeReader reader(Path("LPT1"), PipeReader::Pace::kClosesAfterTen);
  // 3000 bytes fit into the pipe, so the write itself cannot know that the reader will leave.
  EXPECT_EQ(port.Write(std::string(3000, 'z')), 0);
  // The reader takes 10 bytes and leaves 2990, so EndJob has to look at what became of the bytes
  // before it reports success.
  EXPECT_EQ(port.EndJob(), 152);
  EXPECT_EQ(port.FailureCause(), "no program reads the printer pipe");
  reader.Stop();
  EXPECT_EQ(reader.received, std::string(10, 'z'));
}

TEST_F(PrinterPortTest, PipeIsOpenedForEachJobSoItsReaderSeesEachEnd) {
  ASSERT_EQ(mkfifo(Path("LPT1").c_str(), 0644), 0);
  PipeReader reader(Path("LPT1"), PipeReader::Pace::kFull);
  platform::printer::PrinterPort port;
  ASSERT_EQ(port.Open(Path("LPT1"), 5000), 0);
  std::string sent;
  // 4096 times 256 bytes make 1 MiB, so the job needs many partial writes and contains each byte
  // value throughout.
  for (int i = 0; i < 4096; ++i) sent += AllBytes();
  EXPECT_EQ(port.Write(sent), 0);
  // Ending the job closes the pipe, which gives the reader its end of input; the next Write has to
  // open it again.
  EXPECT_EQ(port.EndJob(), 0);
  EXPECT_EQ(port.Write("second job"), 0);
  EXPECT_EQ(port.EndJob(), 0);
  port.Close();
  // Gives the reader time to drain the pipe before it is stopped. The wait's result is not used,
  // because the checks below fail if it ran out.
  test_support::WaitUntil([&] { return reader.ends >= 2; });
  reader.Stop();
  EXPECT_EQ(reader.received.size(), sent.size() + 10);
  EXPECT_TRUE(reader.received == sent + "second job");
  EXPECT_GE(reader.ends, 2);
}

// What LPT1 may be: a link is followed only when it is the user's (or
// root's) and names a device or a pipe; a link's target is never written.
TEST_F(PrinterPortTest, OnlyDevicesPipesAndPlainFilesAreUsed) {
  std::ofstream(Path("victim")) << "KEEP";
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(Path("dir"));
  struct Case {
    const char* name;
    // Builds LPT1 for the case. The path is free when it runs, as the loop removes the previous
    // one first.
    std::function<void()> make;
    int code;
    const char* cause;
  } cases[] = {
      {"link to a device", [&] { symlink("/dev/null", Path("LPT1").c_str()); }, 0, ""},
      {"link to a pipe with a reader", [&] { symlink(Path("fifo").c_str(), Path("LPT1").c_str()); },
       0, ""},
      {"link to a plain file", [&] { symlink(Path("victim").c_str(), Path("LPT1").c_str()); }, 5,
       "LPT1 links to something not a device or pipe"},
      {"dangling link", [&] { symlink(Path("nothing").c_str(), Path("LPT1").c_str()); }, 2,
       "LPT1 is a link to nothing"},
      {"link to a directory", [&] { symlink(Path("dir").c_str(), Path("LPT1").c_str()); }, 5,
       "LPT1 links to something not a device or pipe"},
      {"directory", [&] { std::filesystem::create_directory(Path("LPT1")); }, 5,
       "LPT1 is a directory"},
      {"socket",
       [&] {
         // bind creates the socket's entry in the file system, and closing the descriptor leaves
         // it there for the port to find.
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("LPT1").c_str());
         bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
         close(s);
       },
       5, "LPT1 is not a device, pipe or plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not its target, so the pipe and the victim file are still there
    // for the cases that follow.
    std::filesystem::remove_all(Path("LPT1"));
    c.make();
    // Reads the pipe behind the link in each round; without it the case of the linked pipe would
    // fail for want of a reader.
    PipeReader reader(Path("fifo"), PipeReader::Pace::kFull);
    platform::printer::PrinterPort port;
    EXPECT_EQ(port.Open(Path("LPT1")), c.code);
    EXPECT_EQ(port.Write("PRINTED"), c.code);
    EXPECT_EQ(port.FailureCause(), c.cause);
    port.EndJob();
    port.Close();
    // Checked after each case, not just the one that links to this file.
    EXPECT_EQ(test_support::ReadFileIfAny(Path("victim")), "KEEP");
  }
  // Giving a link to another user needs root, so this part is left out for ordinary users.
  if (geteuid() == 0) {
    SCOPED_TRACE("link owned by another user");
    std::filesystem::remove_all(Path("LPT1"));
    ASSERT_EQ(symlink("/dev/null", Path("LPT1").c_str()), 0);
    // lchown changes the link and not /dev/null. A link to the same device is accepted above, so
    // the owner alone makes the difference here.
    ASSERT_EQ(lchown(Path("LPT1").c_str(), 65534, 65534), 0);
    platform::printer::PrinterPort port;
    EXPECT_EQ(port.Open(Path("LPT1")), 5);
    EXPECT_EQ(port.FailureCause(), "LPT1 is a link owned by another user");
  }
}

// A link planted where LPT1 was to be created is not followed.
TEST_F(PrinterPortTest, KindChangedBeforeTheFirstByteIsRefused) {
  platform::printer::PrinterPort port;
  // Nothing is there yet, which is no error: the file would be created at the first byte.
  ASSERT_EQ(port.Open(Path("LPT1")), 0);
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("LPT1").c_str()), 0);
  std::ofstream(Path("victim")) << "KEEP";
  // What LPT1 is must therefore be looked at again when the first byte is written, and the answer
  // given by Open is not relied on.
  EXPECT_EQ(port.Write("PRINTED"), 5);
  EXPECT_EQ(test_support::ReadFileIfAny(Path("victim")), "KEEP");
}

// --- What stays on the terminal after the end -----------------------------

TEST(ScreenLines, BlankScreenGivesNothing) {
  pt::CellGrid grid;
  EXPECT_TRUE(pt::ScreenLines(grid).empty());
  grid.At(5, 5).code = 0;  // codes 0 and 255 show as blanks
  grid.At(6, 5).code = 255;
  grid.At(7, 5).attribute = 0x1F;  // colour alone is nothing to read
  EXPECT_TRUE(pt::ScreenLines(grid).empty());
}

TEST(ScreenLines, RowsTrimmedAndTrailingRowsDropped) {
  pt::CellGrid grid;
  grid.At(1, 1).code = 201;
  grid.At(2, 1).code = 205;
  grid.At(3, 1).code = 187;
  grid.At(3, 3).code = 'A';
  // The last column of the row: blanks before a glyph are kept, so 79 of them precede the Z.
  grid.At(80, 4).code = 'Z';
  // The empty second row stays because text follows it; the rows after the fourth are dropped.
  const std::vector<std::string> expected = {"╔═╗", "", "  A", std::string(79, ' ') + "Z"};
  EXPECT_EQ(pt::ScreenLines(grid), expected);
}

// A terminal that cannot read UTF-8 gets printable ASCII or a name of the
// VT100 line-drawing set for every code, never a byte above 127.
TEST(NarrowGlyphs, EveryCodeIsAsciiOrLineDrawing) {
  // The characters that may stand for a line-drawing glyph. A lineDrawing result is one of these
  // names and has to be sent in that character set, or it would show as the letter itself.
  const std::string lineDrawingNames = "jklmnqtuvwx" "ha0~`-.+,fgzy{}";
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const pt::NarrowGlyph glyph = pt::NarrowGlyphFor(static_cast<std::uint8_t>(code));
    if (glyph.lineDrawing) {
      EXPECT_NE(lineDrawingNames.find(glyph.character), std::string::npos);
    } else {
      EXPECT_GE(glyph.character, 32);
      EXPECT_LE(glyph.character, 126);
    }
    // A second form without line drawing, for places where only plain text can be written.
    const char ascii = pt::AsciiGlyphFor(static_cast<std::uint8_t>(code));
    EXPECT_GE(ascii, 32);
    EXPECT_LE(ascii, 126);
  }
  const struct {
    int code;
    bool lineDrawing;
    char character;
    char ascii;
  } cases[] = {
      {201, true, 'l', '+'}, {205, true, 'q', '-'}, {186, true, 'x', '|'}, {188, true, 'j', '+'},
      {219, true, '0', '#'}, {27, true, ',', '<'},  {'A', false, 'A', 'A'}, {130, false, 'e', 'e'},
      {154, false, 'U', 'U'}, {0, false, ' ', ' '}, {255, false, ' ', ' '}, {1, false, '?', '?'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const pt::NarrowGlyph glyph = pt::NarrowGlyphFor(static_cast<std::uint8_t>(c.code));
    EXPECT_EQ(glyph.lineDrawing, c.lineDrawing);
    EXPECT_EQ(glyph.character, c.character);
    EXPECT_EQ(pt::AsciiGlyphFor(static_cast<std::uint8_t>(c.code)), c.ascii);
  }
  pt::CellGrid grid;
  grid.At(1, 1).code = 201;
  grid.At(2, 1).code = 205;
  grid.At(3, 1).code = 130;
  // With false the lines use the plain ASCII forms, not the line-drawing names: 201, 205 and 130
  // read "+-e" and not "lqe".
  EXPECT_EQ(pt::ScreenLines(grid, false), std::vector<std::string>{"+-e"});
}

TEST(TooSmallMessage, TextAndWrapping) {
  const std::string message = pt::TooSmallMessage(60, 20);
  EXPECT_EQ(message,
            "QEL needs a terminal of at least 80 columns and 25 rows; this one is 60x20. "
            "Please enlarge it; Ctrl-C quits.");
  // Ten columns still hold the longest word, so no word is cut at these widths; 200 is more than
  // the whole message of 108 characters.
  for (int width : {10, 25, 60, 200}) {
    SCOPED_TRACE(width);
    const std::vector<std::string> lines = pt::WrapWords(message, width);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(width));
      EXPECT_FALSE(line.empty());
      joined += (joined.empty() ? "" : " ") + line;
    }
    // Joining the lines with single blanks has to give the message back, which shows that wrapping
    // lost, doubled or split no word.
    EXPECT_EQ(joined, message);
  }
  // A word longer than the width is cut into pieces of that width. "ij" gets a line of its own,
  // because "gh ij" would need five columns.
  EXPECT_EQ(pt::WrapWords("abcdefgh ij", 3), (std::vector<std::string>{"abc", "def", "gh", "ij"}));
  // No width, no lines: the function has to return here and not try to cut pieces of length 0.
  EXPECT_TRUE(pt::WrapWords("abc", 0).empty());
}

}  // namespace

// --- Print command ------------------------------------------------------------

namespace print_command {

struct CommandCase {
  const char* name;
  std::string command;
  std::size_t bytes;  // of the job
  int timeoutMs;      // short only where the timeout is what is tested
  int code;
  std::string cause;
};

TEST(PrintCommand, EachJobStartsTheCommandAndItsFailuresSayWhy) {
  const test_support::TempDir scratch("command");
  const std::string& dir = scratch.Path();
  // The commands differ in how they fail: by exit status, with or without a message, by leaving
  // bytes unread, or by outlasting the timeout while taking the job or after it. All of these give
  // 162, so only the cause tells them apart.
  const CommandCase cases[] = {
      {"stores the job", "cat > " + dir + "/job", 1 << 20, 10000, 0, ""},
      {"exits 1 with a message", "cat > /dev/null; echo 'lp: No default destination' >&2; exit 1",
       100, 10000, 162, "the print command failed: lp: No default destination"},
      {"exits 3 without one", "cat > /dev/null; exit 3", 100, 10000, 162,
       "the print command failed with exit status 3"},
      {"stops reading", "head -c 10 > /dev/null", 1 << 20, 10000, 162,
       "the print command stopped reading before the end"},
      // All of it fits in the pipe, so every write succeeds: only what is
      // left unread when the command ends shows that it took part of it.
      {"exits 0 after part of a small job", "head -c 10 > /dev/null", 3000, 10000, 162,
       "the print command stopped reading before the end"},
      {"takes nothing", "sleep 10", 1 << 20, 300, 162, "the print command took nothing for 0.3 s"},
      {"takes the job and never ends", "cat > /dev/null; sleep 10", 100, 300, 162,
       "the print command took the job but did not end within 0.3 s"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::printer::PrintCommand command(c.command, c.timeoutMs);
    const std::string job(c.bytes, 'j');
    int code = command.Write(job);
    const int ended = command.EndJob();
    // The first failure counts. With a large job Write may already fail, but 100 bytes fit in the
    // pipe and the exit status is known only when the job ends.
    if (code == 0) code = ended;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(command.FailureCause(), c.cause);
    if (c.code == 0) {
      EXPECT_TRUE(test_support::ReadFileIfAny(dir + "/job") == job);
      // The next job starts the command again.
      EXPECT_EQ(command.Write("second"), 0);
      EXPECT_EQ(command.EndJob(), 0);
      // "cat >" empties the file when it starts, so finding just "second" shows that a new command
      // ran and not the old one went on.
      EXPECT_EQ(test_support::ReadFileIfAny(dir + "/job"), "second");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace print_command
