/*
 * Copies a file in pieces, writing to the output only where the source has data or the patch
 * announces a change, so the stretches in between remain holes. Each round of the loop finds the
 * next such place, reads the piece, zero-fills what lies past the source's end, lets the patch
 * alter it and writes it at the same offset.
 */
#include "repair/BlockCopy.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/FileReplace.h"
#include "repair/FileHoles.h"

namespace repair {

namespace {

constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
constexpr std::size_t kHoleChangeBytes = 4096;

// Repeats short reads until all n bytes are in; with n of 0 it succeeds without touching the file.
int ReadFully(platform::File& file, std::uint64_t offset, unsigned char* bytes, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    std::size_t transferred = 0;
    const int code = file.ReadAt(offset + done, bytes + done, n - done, &transferred);
    if (code != 0) return code;
    if (transferred == 0) return platform::dos::kDiskRead;  // shrank while it was read
    done += transferred;
  }
  return 0;
}

}  // namespace

int LengthOf(const std::string& name, std::uint64_t* length) {
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file);
  if (code == 0) code = file->Size(length);
  if (file) file->Close();
  return code;
}

int CopyInBlocks(const std::string& source, std::uint64_t length, platform::File& out,
                 const BlockPatch& patch, bool* readFailed) {
  *readFailed = true;
  std::unique_ptr<platform::File> in;
  int readCode = platform::Files().Open(source, platform::OpenMode::kReadOnly, &in);
  std::uint64_t size = 0;
  if (readCode == 0) readCode = in->Size(&size);
  if (readCode != 0) return readCode;
  // A source longer than the requested length is cut here; a shorter one leaves the range from end
  // to length to be zeros.
  const std::uint64_t end = std::min(size, length);  // of the source's bytes
  std::uint64_t written = 0;
  int writeCode = 0;
  {
    FileHoles holes(source, *in);
    std::vector<unsigned char> block(kBlockBytes);
    for (std::uint64_t at = 0;;) {
      // Past the source's end the copy is as a hole.
      std::uint64_t data = at < end ? holes.NextData(at, end) : length;
      if (data >= end) data = length;
      // The patch must never answer with an offset below the one asked, or the loop would go back
      // over written pieces.
      at = std::min(data, patch.NextChange ? patch.NextChange(at) : length);
      if (at >= length) break;
      std::uint64_t stop;
      if (at == data) {
        stop = std::min<std::uint64_t>(holes.NextHole(at, end), at + kBlockBytes);
        // Guards progress: a hole reported at or before this offset would otherwise give an empty
        // piece and an endless loop.
        if (stop <= at) stop = std::min<std::uint64_t>(end, at + kBlockBytes);
      } else {  // a change in a hole: the file system's block of it
        stop = std::min<std::uint64_t>({data, at + kHoleChangeBytes, length});
      }
      const auto n = static_cast<std::size_t>(stop - at);
      // A changed piece may straddle the source's end: with end 10000, at 8000 and stop 12096,
      // 2000 bytes are read and 2096 zeroed.
      const auto fromSource = static_cast<std::size_t>(at < end ? std::min(stop, end) - at : 0);
      readCode = ReadFully(*in, at, block.data(), fromSource);
      if (readCode != 0) break;
      // The buffer is reused, so without this an earlier piece's bytes would show past the
      // source's end.
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(fromSource), block.begin() + static_cast<std::ptrdiff_t>(n), 0);
      if (patch.Apply) patch.Apply(at, block.data(), n);
      writeCode = platform::WriteAllAt(out, at, block.data(), n);
      if (writeCode != 0) break;
      written = at = stop;
    }
  }
  const int closeCode = in->Close();
  if (readCode == 0 && writeCode == 0) readCode = closeCode;
  *readFailed = readCode != 0;
  if (readCode != 0) return readCode;
  // With a length of 0 this is false, so length - 1 cannot wrap around.
  if (writeCode == 0 && written < length) {
    // The copy ends in a hole or past the source: its last byte gives it
    // its length.
    const unsigned char zero = 0;
    writeCode = platform::WriteAllAt(out, length - 1, &zero, 1);
  }
  return writeCode;
}

}  // namespace repair
