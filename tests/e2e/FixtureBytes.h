// What key_fixture sends to the printer on 'p': every kind of byte a report
// sends (escape sequences, form feed, end-of-file mark, NUL, the upper half).
#pragma once

#include <string_view>

namespace e2e {

inline constexpr char kFixturePrintData[] = "\x1b" "E\x1b(s3B" "LINE 1\r\n\x0c\x1a\x00\x80\xc9\xff" "END\r\n";
inline constexpr std::string_view kFixturePrintBytes(kFixturePrintData,
                                                     sizeof kFixturePrintData - 1);

// The file key_fixture's halt hook writes in its directory, and its content.
inline constexpr char kFixtureHookFile[] = "HALTED";
inline constexpr char kFixtureHookText[] = "hook ran\n";

}  // namespace e2e
