#include "tools/TextEncoding.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/Cp437Text.h"

namespace tools {

namespace {

// Converts `in` with iconv from `from` to `to`; false on a byte sequence
// that is not text in `from` (or, without //TRANSLIT, a character `to`
// lacks).
bool Convert(const char* from, const char* to, std::string_view in, std::string& out) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* source = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buffer[16384];
  bool ok = true;
  while (left > 0) {
    char* target = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(cd, &source, &left, &target, &room);
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

// UTF-16 without a byte-order mark: ASCII text then has a zero byte beside
// every character, which no text in the other encodings has.
const char* Utf16Without(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, std::min<std::size_t>(bytes.size(), 200));
  if (start.size() < 4) return nullptr;
  if (start[0] != '\0' && start[1] == '\0' && start[3] == '\0') return "UTF-16LE";
  if (start[0] == '\0' && start[1] != '\0' && start[2] == '\0') return "UTF-16BE";
  return nullptr;
}

}  // namespace

std::optional<Encoding> EncodingNamed(std::string_view name) {
  std::string lower;
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "utf-8" || lower == "utf8") return Encoding::kUtf8;
  if (lower == "cp1252" || lower == "windows-1252") return Encoding::kCp1252;
  if (lower == "latin1" || lower == "iso-8859-1") return Encoding::kLatin1;
  if (lower == "cp437") return Encoding::kCp437;
  return std::nullopt;
}

bool DecodeToUtf8(std::string_view bytes, Encoding encoding, std::string& out, std::string& reason) {
  const char* utf16 = nullptr;
  if (bytes.starts_with("\xFF\xFE")) {
    utf16 = "UTF-16LE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFE\xFF")) {
    utf16 = "UTF-16BE";
    bytes.remove_prefix(2);
  } else {
    utf16 = Utf16Without(bytes);
  }
  if (utf16 != nullptr) {
    if (!Convert(utf16, "UTF-8", bytes, out)) {
      reason = "the file reads as UTF-16 but is not valid UTF-16";
      return false;
    }
    if (std::string_view(out).starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    return true;
  }
  switch (encoding) {
    case Encoding::kUtf8:
      if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
      out.assign(bytes);
      return true;
    case Encoding::kCp437:
      // The sites' own glyphs for every code, as export shows them, but for
      // the TAB and line ends that make the file's cells and rows.
      out.clear();
      for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t control = std::min(bytes.find_first_of("\t\r\n", start), bytes.size());
        out += platform::Cp437ToUtf8(bytes.substr(start, control - start));
        if (control < bytes.size()) out += bytes[control];
        start = control + 1;
      }
      return true;
    case Encoding::kCp1252:
      if (Convert("CP1252", "UTF-8", bytes, out)) return true;
      // Five codes of Windows-1252 are unassigned: a file holding one was
      // written in another encoding.
      reason = "the file is not Windows-1252 text (a byte with no character in it)";
      return false;
    case Encoding::kLatin1:
      Convert("ISO-8859-1", "UTF-8", bytes, out);  // every byte is a character
      return true;
  }
  return false;
}

std::string AsciiTransliteration(std::string_view character) {
  // The transliteration tables are the locale's: C.UTF-8 has glibc's own,
  // whatever locale the user runs in.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return "";
  const locale_t previous = uselocale(utf8);
  std::string ascii;
  const bool converted = Convert("UTF-8", "ASCII//TRANSLIT", character, ascii);
  uselocale(previous);
  if (!converted || ascii.empty() || ascii.find('?') != std::string::npos) return "";
  return ascii;
}

}  // namespace tools
