// The site's icon: a white Q on the header's dark blue, drawn here as a
// 16 by 16 icon file (one 32-bit image with its alpha, the mask all clear),
// so that no file of someone else's is shipped for it.
#include <array>
#include <cstdint>
#include <string>

#include "serve/Pages.h"

namespace serve {

namespace {

// '.' clear, 'b' the header's blue, 'w' white; top row first.
constexpr std::array<const char*, 16> kPicture = {
    ".bbbbbbbbbbbbbb.", "bbbbbbbbbbbbbbbb", "bbbbbwwwwwwbbbbb", "bbbbwwbbbbwwbbbb",
    "bbbwwbbbbbbwwbbb", "bbbwwbbbbbbwwbbb", "bbbwwbbbbbbwwbbb", "bbbwwbbbbbbwwbbb",
    "bbbwwbbbbbbwwbbb", "bbbwwbbbwwbwwbbb", "bbbwwbbbbwwwwbbb", "bbbbwwbbbbwwbbbb",
    "bbbbbwwwwwwwwbbb", "bbbbbbbbbbbbwwbb", "bbbbbbbbbbbbbbbb", ".bbbbbbbbbbbbbb.",
};
constexpr int kSide = 16;

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string IconFile() {
  constexpr std::uint32_t kHeaderBytes = 40;
  constexpr std::uint32_t kPixelBytes = kSide * kSide * 4;
  constexpr std::uint32_t kMaskBytes = kSide * 4;  // a bit a pixel, rows of 32 bits
  std::string icon;
  Put16(icon, 0);  // the directory: reserved, an icon, one image
  Put16(icon, 1);
  Put16(icon, 1);
  icon += static_cast<char>(kSide);  // its entry: width, height, no palette, reserved
  icon += static_cast<char>(kSide);
  icon += '\0';
  icon += '\0';
  Put16(icon, 1);   // planes
  Put16(icon, 32);  // bits a pixel
  Put32(icon, kHeaderBytes + kPixelBytes + kMaskBytes);
  Put32(icon, 22);  // where the image starts: after the directory and its entry
  Put32(icon, kHeaderBytes);  // the image's bitmap header; its height counts the mask too
  Put32(icon, kSide);
  Put32(icon, 2 * kSide);
  Put16(icon, 1);
  Put16(icon, 32);
  Put32(icon, 0);  // no compression
  Put32(icon, kPixelBytes + kMaskBytes);
  for (int i = 0; i < 4; ++i) Put32(icon, 0);  // resolution and palette: none
  for (int row = kSide - 1; row >= 0; --row) {  // bottom row first
    for (int column = 0; column < kSide; ++column) {
      const char c = kPicture[static_cast<std::size_t>(row)][column];
      // blue, green, red, alpha
      const std::array<unsigned char, 4> pixel = c == 'w'   ? std::array<unsigned char, 4>{0xFF, 0xFF, 0xFF, 0xFF}
                                                 : c == 'b' ? std::array<unsigned char, 4>{0x44, 0x33, 0x22, 0xFF}
                                                            : std::array<unsigned char, 4>{0, 0, 0, 0};
      for (unsigned char byte : pixel) icon += static_cast<char>(byte);
    }
  }
  icon.append(kMaskBytes, '\0');
  return icon;
}

}  // namespace

Reply Favicon() {
  static const std::string icon = IconFile();
  Reply reply;
  reply.ContentType = "image/x-icon";
  reply.Body = icon;
  return reply;
}

}  // namespace serve
