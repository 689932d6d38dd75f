// What formats/pe_file.cpp (the headers, sections, imports, exports and
// resources) and formats/pe_version.cpp (the version resource) share; only
// they include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace formats::pe_detail {

// Sanity limits that keep a corrupt count from running for long; real
// modules are far below them.
constexpr std::uint32_t kMaxStringLength = 4096;
constexpr std::size_t kMaxResources = 65536;

// A UTF-16 code unit as UTF-8; surrogates are passed through one unit at a
// time.
void AppendUtf8(std::string& text, std::uint16_t c);

}  // namespace formats::pe_detail
