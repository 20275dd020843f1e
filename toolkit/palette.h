// The screens' colours, as the framebuffer holds them (RGB 565).
#pragma once

constexpr int kBlack = 0x0000;
constexpr int kWhite = 0xffff;
constexpr int kRed = 0xf800;
constexpr int kGreen = 0x07e0;
constexpr int kBlue = 0x001f;
constexpr int kYellow = 0xffe0;
constexpr int kCyan = 0x07ff;
constexpr int kGrey = 0x7bef;
