// RGB565 pictures as 8-bit RGB PNG files. Each channel is widened by bit
// replication, so reading a written file gives the same RGB565 values back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False, with the reason in *error when given, when the file cannot be written.
bool png_write_rgb565(const std::string& path, const uint16_t* pixels, int width, int height,
                      std::string* error = nullptr);
bool png_read_rgb565(const std::string& path, std::vector<uint16_t>& pixels, int& width,
                     int& height, std::string* error = nullptr);
