// Whole-file reads and crash-safe whole-file replacement through the
// platform's file service (so that tests can inject faults and crashes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace repair {

using Bytes = std::vector<unsigned char>;

// Reads the whole named file. Returns 0, or the file service's DOS-style code
// (2 when there is no such file).
int ReadWholeFile(const std::string& name, Bytes* bytes);

// ReadWholeFile's code for a file longer than the caller's bound.
constexpr int kFileTooLarge = 1012;

// The same for a file that must hold at most `limit` bytes: a longer one is
// not read (kFileTooLarge).
int ReadWholeFile(const std::string& name, Bytes* bytes, std::uint64_t limit);

// Replaces (or creates) the named file with `bytes` so that a crash leaves
// either the old file or the new one, never a mixture: the bytes go to a
// temporary file in the same directory, which is committed, renamed over the
// old name, and the directory is committed. Returns 0 or a DOS-style code;
// on failure the old file is untouched and the temporary file removed.
int ReplaceFileAtomically(const std::string& name, const Bytes& bytes);

// What is wrong with `name` as a file of a data set, in words ("is a
// directory", "is a symbolic link to nothing", "is a pipe"), or "" when it
// is a regular file, a link to one, or not there.
std::string WhyNotAFile(const std::string& name);

// The name under which `name` exists (exact or its unique case-insensitive
// match), or `name` itself when the file does not exist. *code receives 0,
// 2 (no such file) or another code of the file service.
std::string ActualName(const std::string& name, int* code);

}  // namespace repair
