// The rules of cli/files.h that are the same on every platform: names of new
// files, reading a file to its end, the steps of a save, the same-file check,
// device names.  Opening a file, one read and each step of a save are each
// platform's: files_windows.cpp, files_posix.cpp.
#include "cli/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <random>

#include "cli/files_internal.h"

namespace cli {
namespace files_detail {

namespace {
// Any value from 0 up is a byte count, so 0 means a disk full from the first byte; only a negative
// value turns the simulation off.
std::atomic<int64_t> full_disk_after{-1};
std::function<bool(const std::function<bool()>&)> flush_hook;
}  // namespace

bool Flush(const std::function<bool()>& flush) { return flush_hook ? flush_hook(flush) : flush(); }

void RefuseSaveOver(const fs::path& target, const NotOpened& why) {
  throw RefusedFile(Name(target) + ": " + why.reason + "; nothing is saved over it", why);
}

std::string Name(const fs::path& path) { return NativePath(path); }

int64_t FullDiskAfter() { return full_disk_after; }

// The kind picks the exit code through the type thrown: an UnopenedFile is an Error (exit 1), a
// RefusedFile a FileRefused (exit 2). A new kind falls to the refusal unless it is added to this
// test.
void NotOpenedAs(const fs::path& path, NotOpened::Kind kind, const std::string& reason) {
  const std::string message = Name(path) + ": " + reason;
  if (kind == NotOpened::kMissing || kind == NotOpened::kCannotOpen)
    throw UnopenedFile(message, NotOpened{kind, reason});
  throw RefusedFile(message, NotOpened{kind, reason});
}

fs::path NewFileBeside(const fs::path& target) {
  static std::atomic<uint64_t> counter{0};
  std::random_device device;
  uint64_t bits = (uint64_t(device()) << 32) ^ device();
  bits ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
  // The counter is multiplied by an odd number, so the bits still differ between two calls that
  // got the same random and clock values.
  bits ^= ++counter * 0xD1B54A32D192ED03ull;
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // Sixteen digits come out whatever the value, leading zeros included and the lowest four bits
  // first; IsNewFileOf counts on that fixed length.
  for (int i = 0; i < 16; ++i) hex += digits[(bits >> (4 * i)) & 15];
  fs::path name = target.filename();
  fs::path beside = target;
  // "dir/panel.cfg" becomes "dir/.panel.cfg.<16 digits>.new". Staying in the target's folder lets
  // the save end in a rename.
  beside.replace_filename(fs::path(".") += name);
  beside += "." + hex + ".new";
  return beside;
}

bool IsNewFileOf(const std::string& name, const std::string& file) {
  const std::string head = "." + file + ".";
  // The length is tested first, so the subtraction and the indexes below stay inside name. For
  // "a.txt" the head has 7 characters and the whole name must have 27.
  if (name.size() != head.size() + 16 + 4 || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - 4, 4, ".new") != 0)
    return false;
  for (size_t i = head.size(); i < head.size() + 16; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  return true;
}

}  // namespace files_detail

namespace {

std::string LimitText(uint64_t limit) {
  // A unit is used only when it divides the limit evenly: 1572864 is given as "1536 KiB", 1536 as
  // "1536 bytes".
  if (limit >= (1u << 20) && limit % (1u << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  if (limit >= (1u << 10) && limit % (1u << 10) == 0) return std::to_string(limit >> 10) + " KiB";
  return std::to_string(limit) + " bytes";
}

[[noreturn]] void TooLarge(const fs::path& path, uint64_t limit) {
  throw Error(Name(path) + ": larger than " + LimitText(limit) + ", the most read from such a file");
}

}  // namespace

void InterceptSaveFlush(std::function<bool(const std::function<bool()>& flush)> hook) {
  files_detail::flush_hook = std::move(hook);
}

void SimulateFullDisk(std::optional<uint64_t> bytes) { files_detail::full_disk_after = bytes ? int64_t(*bytes) : -1; }

bool RegularFile::ReadAt(uint64_t offset, size_t length, std::string* out) const {
  const size_t start = out->size();
  out->resize(start + length);
  size_t got = 0;
  bool read = true;
  // One read may give fewer bytes than asked for, so it goes on until length is reached, the file
  // ends (a good read of 0 bytes) or a read fails.
  while (got < length && read) {
    size_t n = 0;
    read = ReadSome(offset + got, &(*out)[start + got], length - got, &n);
    if (read && n == 0) break;
    got += n;
  }
  out->resize(start + got);
  return read;
}

void SaveFile(const fs::path& target, std::string_view data) {
  static const char kDiskFull[] = "the disk is full";
  const fs::path file = files_detail::SaveTarget(target);
  files_detail::RemoveStaleCopies(file);
  files_detail::NewFile out;
  if (!out.Create(file)) throw Error(Name(target) + ": cannot save: " + out.Problem());
  // Always throws, so the code after a call to it runs only when that step went well.
  auto fail = [&](const std::string& problem) {
    out.Discard();
    throw Error(Name(target) + ": cannot save: " + problem + " (the old file is kept)");
  };
  const int64_t full_after = files_detail::FullDiskAfter();
  uint64_t written = 0;
  while (written < data.size()) {
    size_t chunk = size_t(std::min<uint64_t>(data.size() - written, 1 << 20));
    // With full_after 1000 and 1500 bytes of data, the first chunk is cut to 1000; the next round
    // finds 1000 written and fails. Data that just fits passes.
    if (full_after >= 0 && written + chunk > uint64_t(full_after)) {
      if (written >= uint64_t(full_after)) fail(kDiskFull);
      chunk = size_t(uint64_t(full_after) - written);
    }
    size_t put = 0;
    if (!out.Write(data.data() + written, chunk, &put)) fail(out.Problem());
    // Without this a write that takes nothing would repeat forever.
    if (put == 0) fail(kDiskFull);
    written += put;
  }
  // The flush comes before the rename, so the target's name never passes to data not yet flushed.
  if (!out.Flush() || !out.Replace(file)) fail(out.Problem());
  // The new file is already in place here, so fail, which says the old file is kept, would be
  // wrong.
  if (!out.Finish()) throw Error(Name(target) + ": saved, but closing it failed: " + out.Problem());
}

void RefuseUnsavable(const fs::path& target) { files_detail::SaveTarget(target); }

std::string ReadRegularFile(const fs::path& path, uint64_t limit) {
  const RegularFile file = OpenRegularFile(path);
  if (file.size() > limit) TooLarge(path, limit);
  std::string data;
  data.reserve(size_t(file.size()));
  // Reads until a read adds nothing rather than trusting size(), which dates from the opening.
  for (;;) {
    const size_t before = data.size();
    if (!file.ReadAt(before, 65536, &data)) throw Error(Name(path) + ": " + files_detail::LastReadError());
    if (data.size() == before) break;
    if (data.size() > limit) TooLarge(path, limit);  // grown since it was opened
  }
  return data;
}

fs::path EditSession::BackupOf(const fs::path& target) {
  fs::path backup = target;
  backup += ".bak";
  return backup;
}

void EditSession::Save(const fs::path& target, std::string_view data) {
  std::error_code error;
  // Makes "x/../a.cfg" and "a.cfg" one entry, so that a second spelling doesn't back up what this
  // run wrote.
  const std::string key = fs::absolute(target, error).lexically_normal().generic_string();
  if (!backed_up_.count(key)) {
    std::optional<std::string> before;
    try {
      before = ReadRegularFile(target, uint64_t(1) << 30);
    } catch (const UnopenedFile& e) {
      // A missing file is still entered below; otherwise the second save would back up the run's
      // own first one.
      if (e.kind != NotOpened::kMissing) throw;
    }
    // If this throws, the target is untouched and the key not entered, so the next save tries the
    // backup again.
    if (before) SaveFile(BackupOf(target), *before);
    backed_up_.insert(key);
  }
  SaveFile(target, data);
}

namespace files_detail {

fs::path FullName(const fs::path& path) {
  std::error_code error;
  const fs::path full = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  const fs::path resolved = fs::weakly_canonical(full, error);
  return error ? full.lexically_normal() : resolved;
}

}  // namespace files_detail

void RefuseSameFile(const fs::path& output, std::initializer_list<fs::path> inputs) {
  // SameFile is false for an output that doesn't exist yet, so a new file passes.
  for (const fs::path& input : inputs)
    if (SameFile(output, input))
      throw FileRefused("the output " + Name(output) + " is the same file as the input " + Name(input));
}

bool IsDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // toupper is undefined for negative values, which UTF-8 bytes can be where char is signed.
  for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
    if (stem == device) return true;
  if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0) return false;
  // "COM10" leaves "10" and "COM" leaves nothing, so neither is a device.
  const std::string number = stem.substr(3);   // a digit, or a superscript 1, 2 or 3 in UTF-8
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xc2\xb9" ||
         number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace cli
