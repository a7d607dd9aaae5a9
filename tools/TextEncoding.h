// The bytes of a file a spreadsheet saved, as UTF-8 text: the encodings
// spreadsheets write CSV in (UTF-8 with or without a byte-order mark,
// Windows-1252 where Excel saves "CSV (Comma delimited)", Latin-1, the
// sites' own code page 437, and UTF-16 where LibreOffice saves "Unicode"),
// converted by glibc's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

enum class Encoding { kUtf8, kCp1252, kLatin1, kCp437 };

// The encoding a user names ("utf-8", "cp1252", "latin1", "cp437", case
// ignored); nothing for another name.
std::optional<Encoding> EncodingNamed(std::string_view name);

// The names EncodingNamed knows, for the command line.
inline constexpr const char* kEncodingNames[] = {"utf-8", "cp1252", "latin1", "cp437"};

// `bytes` as UTF-8, without a byte-order mark. A file that starts with a
// UTF-16 byte-order mark, or whose first line has the zero bytes UTF-16
// gives ASCII text, is read as UTF-16 whatever `encoding` says. UTF-8 is
// passed through as it is (its faults are found cell by cell, where the
// message can name the field). False with the reason when the bytes are
// not text in the encoding.
bool DecodeToUtf8(std::string_view bytes, Encoding encoding, std::string& out, std::string& reason);

// The ASCII letters that stand for the UTF-8 character `character` ("o"
// for "ø", "EUR" for "€"), or "" when there are none.
std::string AsciiTransliteration(std::string_view character);

}  // namespace tools
