// The page's files, built into the program (assets.cpp is generated from
// gaugebench/page/ and the npm packages by embed.cmake).
#pragma once

#include <string_view>

namespace assets {

struct Asset {
  std::string_view name;   // as served under /assets/, or "index.html"
  const char*      type;   // Content-Type
  std::string_view text;
};

// nullptr when there is no such file.
const Asset* Find(std::string_view name);

}  // namespace assets
