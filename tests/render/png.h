// Reading the PNG images that povray writes, for comparing renders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace kvx::render {

inline std::uint32_t bigEndian32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A PNG's size and its compressed pixel data (every IDAT chunk, in order):
// equal pixel data means equal images, whatever the file's time stamps say.
struct Png {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixelData;
};

inline std::optional<Png> readPng(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Png png;
  bool ended = false;
  for (size_t at = 8; at + 12 <= bytes.size() && !ended;) {
    const std::uint32_t length = bigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) return std::nullopt;
    if (type == "IHDR" && length >= 8) {
      png.width = bigEndian32(bytes, at + 8);
      png.height = bigEndian32(bytes, at + 12);
    }
    if (type == "IDAT") png.pixelData += bytes.substr(at + 8, length);
    ended = type == "IEND";
    at += 12 + length;
  }
  if (!ended || png.pixelData.empty()) return std::nullopt;
  return png;
}

}  // namespace kvx::render
