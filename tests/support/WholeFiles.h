// Whole files read and written in one go, for tests that look at bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The file's bytes; throws std::runtime_error when it cannot be opened.
std::string ReadFile(const std::string& path);
std::vector<unsigned char> ReadFileBytes(const std::string& path);
// The same, but empty when the file cannot be opened (a file that a
// program under test may not have made).
std::string ReadFileIfAny(const std::string& path);

// Makes or replaces the file with these bytes; throws when that fails.
void WriteFile(const std::string& path, std::string_view bytes);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

// True when the name leads to something (a file, a directory, a device).
bool FileExists(const std::string& path);

}  // namespace test_support
