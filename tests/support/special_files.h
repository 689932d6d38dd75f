// Files a test needs that Windows programs cannot make: a named pipe, a loop
// of symbolic links, a device node of its own (a character device with the
// numbers of the null device, made with mknod where this process may: as
// root), a link.  Natively the calls themselves; in the Windows
// build under Wine, the Unix programs that make them, started through Wine
// (which runs Unix programs and knows each file's Unix path).
//
// Pipes and loops are made outside every folder a test removes: under Wine
// the Windows calls that remove a folder wait forever on a named pipe or a
// link in it, and cannot remove a loop.  Each is removed with its object.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class SpecialFile {
 public:
  enum Kind { kNamedPipe, kLinkLoop, kDevice };
  explicit SpecialFile(Kind kind);
  ~SpecialFile();
  SpecialFile(const SpecialFile&) = delete;
  SpecialFile& operator=(const SpecialFile&) = delete;
  bool made() const { return made_; }
  const std::filesystem::path& path() const { return path_; }   // as this program names it

 private:
  std::string unix_base_;
  std::filesystem::path path_;
  bool made_ = false;
};

// A link at `at` whose target reads `to` (relative to the link's folder
// when relative), removed with the object, whatever is at `at` by then
// (under Wine the Windows calls that remove a folder never return on a link
// in it, so a link must not outlive its object there).
class TestLink {
 public:
  TestLink(const std::filesystem::path& to, const std::filesystem::path& at);
  ~TestLink();
  TestLink(const TestLink&) = delete;
  TestLink& operator=(const TestLink&) = delete;
  bool made() const { return made_; }

 private:
  std::filesystem::path at_;
  bool made_ = false;
};

}  // namespace testing_support
