// The version resource of a PE file: read into PeVersionInfo, and one of its
// strings set, every other byte of the tree kept as it was.  Each node is
// checked against its parent's end before it is read.
#include "formats/pe_file.h"

#include "cli/cli.h"
#include "formats/pe_internal.h"

namespace formats {

using pe_detail::AppendUtf8;
using pe_detail::kMaxResources;
using pe_detail::kMaxStringLength;

namespace {

// One node of a version resource: length, value length, type, a
// NUL-terminated UTF-16 key, the value and the children, each aligned to 4
// bytes from the start of the resource.
struct VersionNode {
  // Offsets count from the start of the resource. `end` is start plus the stored length, so
  // padding before the next sibling lies outside the node.
  std::uint32_t start = 0, end = 0;          // the node's bytes
  std::uint16_t value_length = 0, type = 0;  // value length in words for text
  std::string key;
  std::uint32_t value = 0;     // offset of the value
  // May lie at or past `end`, which is how a node without children shows itself.
  std::uint32_t children = 0;  // offset of the first child
};

// Bounds-checked reading of the tree. Node() decodes one node and Children() walks siblings with
// it; a failed check throws PeError through Fail(), so callers never get a half-read node.
class VersionReader {
 public:
  VersionReader(const std::vector<std::uint8_t>& data, const std::string& source)
      : data_(data), source_(source) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw PeError(source_ + ": version resource: " + what);
  }

  // Little-endian read. Offsets are 64-bit so that `at + 2` cannot wrap, and both the node's end
  // and the real size of the data are tested.
  std::uint16_t U16(std::uint64_t at, std::uint64_t end, const std::string& what) const {
    if (at + 2 > end || at + 2 > data_.size()) Fail(what + " runs past its end");
    return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
  }
  std::uint32_t U32(std::uint64_t at, std::uint64_t end, const std::string& what) const {
    return U16(at, end, what) | (std::uint32_t{U16(at + 2, end, what)} << 16);
  }

  // Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
  static std::uint32_t Align(std::uint64_t at) {
    return static_cast<std::uint32_t>((at + 3) & ~std::uint64_t{3});
  }

  // The node at `at`, which must end by `limit`.
  VersionNode Node(std::uint32_t at, std::uint32_t limit, const std::string& where) const {
    VersionNode n;
    n.start = at;
    const std::uint16_t length = U16(at, limit, where + " length");
    // Six bytes hold the length, value length and type. The minimum also makes Children() move
    // forward at each step, so a zero length cannot loop for ever.
    if (length < 6) Fail(where + " at offset " + cli::Hex(at) + " has length " + std::to_string(length));
    if (std::uint64_t{at} + length > limit) {
      Fail(where + " at offset " + cli::Hex(at) + " (" + std::to_string(length) +
           " bytes) runs past its parent's end at " + cli::Hex(limit));
    }
    // From here on reads are bounded by the node's own end, not the parent's, so a key without its
    // NUL fails here and does not run into the next sibling.
    n.end = at + length;
    n.value_length = U16(at + 2, n.end, where);
    n.type = U16(at + 4, n.end, where);
    std::uint32_t p = at + 6;
    for (;;) {
      const std::uint16_t c = U16(p, n.end, where + " key");
      p += 2;
      if (c == 0) break;
      // Counts the UTF-8 bytes gathered so far, not UTF-16 units, so a key of non-ASCII characters
      // reaches the limit sooner.
      if (n.key.size() >= kMaxStringLength) Fail(where + " key is implausibly long");
      AppendUtf8(n.key, c);
    }
    n.value = Align(p);
    // Type 1 counts the value in 16-bit words, any other type in bytes: a value length of 5 means
    // 10 bytes for text and 5 otherwise.
    const std::uint64_t value_bytes = n.type == 1 ? std::uint64_t{2} * n.value_length : n.value_length;
    if (n.value + value_bytes > n.end) {
      Fail(where + " \"" + n.key + "\" has a value of " + std::to_string(value_bytes) +
           " bytes that runs past its end");
    }
    n.children = Align(n.value + value_bytes);
    return n;
  }

  // The nodes that follow one another from `at` up to `end`.
  std::vector<VersionNode> Children(const VersionNode& parent, const std::string& where) const {
    std::vector<VersionNode> nodes;
    // A node's stored length leaves out the padding after it, so the next sibling starts at the
    // aligned end: a node ending at 18 is followed by one at 20.
    for (std::uint32_t at = parent.children; at < parent.end;) {
      nodes.push_back(Node(at, parent.end, where));
      at = Align(nodes.back().end);
      if (nodes.size() > kMaxResources) Fail("implausibly many nodes");
    }
    return nodes;
  }

  // A text value: UTF-16 words up to the first NUL.
  std::string Text(const VersionNode& n) const {
    std::string text;
    for (std::uint32_t i = 0; i < n.value_length; ++i) {
      const std::uint16_t c = U16(n.value + 2 * i, n.end, "string \"" + n.key + "\"");
      if (c == 0) break;
      AppendUtf8(text, c);
    }
    return text;
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(data_.size()); }

 private:
  // Both members are references, so the data and the source name must outlive the reader.
  const std::vector<std::uint8_t>& data_;
  const std::string& source_;
};

}  // namespace

// Walks the fixed levels root, block, table and string, collecting strings in file order. Each
// string keeps its table's key, since several tables may hold the same name.
PeVersionInfo ParseVersionInfo(const std::vector<std::uint8_t>& data, const std::string& source) {
  const VersionReader r(data, source);
  const VersionNode root = r.Node(0, r.size(), "root node");
  if (root.key != "VS_VERSION_INFO") r.Fail("root node is \"" + root.key + "\", not VS_VERSION_INFO");
  // A longer value is accepted. The fields read below end at byte 40, within these 52.
  if (root.value_length < 52) {
    r.Fail("fixed file information is " + std::to_string(root.value_length) + " bytes, not 52");
  }
  const std::uint32_t f = root.value;
  const std::string fixed = "fixed file information";
  if (r.U32(f, root.end, fixed) != 0xfeef04bd) {
    r.Fail("fixed file information has signature " + cli::Hex(r.U32(f, root.end, fixed)));
  }
  PeVersionInfo info;
  for (int i = 0; i < 2; ++i) {
    info.file_version[2 * i] = r.U16(f + 10 + 4 * i, root.end, fixed);
    info.file_version[2 * i + 1] = r.U16(f + 8 + 4 * i, root.end, fixed);
    info.product_version[2 * i] = r.U16(f + 18 + 4 * i, root.end, fixed);
    info.product_version[2 * i + 1] = r.U16(f + 16 + 4 * i, root.end, fixed);
  }
  info.file_flags_mask = r.U32(f + 24, root.end, fixed);
  info.file_flags = r.U32(f + 28, root.end, fixed);
  info.file_os = r.U32(f + 32, root.end, fixed);
  info.file_type = r.U32(f + 36, root.end, fixed);

  for (const VersionNode& block : r.Children(root, "block")) {
    if (block.key == "StringFileInfo") {
      for (const VersionNode& table : r.Children(block, "string table")) {
        for (const VersionNode& entry : r.Children(table, "string")) {
          info.strings.push_back({table.key, entry.key, r.Text(entry)});
        }
      }
    } else if (block.key == "VarFileInfo") {
      for (const VersionNode& var : r.Children(block, "variable")) {
        if (var.key != "Translation") continue;
        // Four bytes make one translation, and a shorter remainder is ignored: 10 bytes give two.
        for (std::uint32_t i = 0; i + 4 <= var.value_length; i += 4) {
          info.translations.push_back(r.U32(var.value + i, var.end, "translation"));
        }
      }
    } else {
      r.Fail("unknown block \"" + block.key + "\"");
    }
  }
  return info;
}

namespace {

// A version resource node with its bytes as they are: the key's UTF-16
// units, the value, the children.
struct VersionTree {
  std::uint16_t value_length = 0, type = 0;
  // Kept as raw units because VersionNode's UTF-8 key encodes surrogates one by one and is no
  // basis for writing the key back.
  std::u16string key;
  std::vector<std::uint8_t> value;
  std::vector<VersionTree> children;
};

// Copies a node and, recursively, its children. `n` must come from Node() on the same data: its
// checks keep the key and value ranges inside the vector.
VersionTree ReadTree(const VersionReader& r, const std::vector<std::uint8_t>& data, const VersionNode& n,
                     const std::string& where) {
  VersionTree t;
  t.value_length = n.value_length;
  t.type = n.type;
  for (std::uint32_t p = n.start + 6;; p += 2) {
    const std::uint16_t c = r.U16(p, n.end, where + " key");
    if (c == 0) break;
    t.key.push_back(static_cast<char16_t>(c));
  }
  const std::uint64_t value_bytes = n.type == 1 ? std::uint64_t{2} * n.value_length : n.value_length;
  t.value.assign(data.begin() + n.value, data.begin() + static_cast<std::ptrdiff_t>(n.value + value_bytes));
  for (const VersionNode& child : r.Children(n, where)) t.children.push_back(ReadTree(r, data, child, where));
  return t;
}

// Appends one node and its children. Padding is measured from the start of `out`, so the root must
// be written into an empty vector for offsets to match what Node() expects.
void WriteTree(const VersionTree& t, std::vector<std::uint8_t>& out, const std::string& source) {
  const auto put16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto pad = [&] {
    while (out.size() % 4) out.push_back(0);
  };
  const std::size_t start = out.size();
  // Placeholder for the length, filled in once the children are written.
  put16(0);
  put16(t.value_length);
  put16(t.type);
  for (char16_t c : t.key) put16(static_cast<std::uint16_t>(c));
  put16(0);
  // Done even for an empty value, because Node() rejects a node whose aligned value offset lies
  // past its end.
  pad();
  out.insert(out.end(), t.value.begin(), t.value.end());
  for (const VersionTree& child : t.children) {
    // Padding goes before a child, not after it, so it counts in the parent's length but not in
    // the previous child's. A child of 18 bytes keeps length 18 and the next starts at 20.
    pad();
    WriteTree(child, out, source);
  }
  const std::size_t length = out.size() - start;
  if (length > 0xffff) throw PeError(source + ": version resource: a node would be longer than 65535 bytes");
  out[start] = static_cast<std::uint8_t>(length);
  out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

// Expects UTF-8. The lead byte gives the number of continuation bytes, each adding six bits: E2 82
// AC gives 2, then 0x82, then 0x20AC.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = c;
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (more) code = c & (0x3f >> more);
    ++i;
    for (; more > 0 && i < text.size(); --more, ++i) code = code << 6 | (static_cast<unsigned char>(text[i]) & 0x3f);
    // Past U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, giving D83D and
    // DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> SetVersionString(const std::vector<std::uint8_t>& data, const std::string& key,
                                           const std::string& value, const std::string& source) {
  // The result is dropped; the call is made for its exceptions, so a wrong signature or an unknown
  // block stops the edit before anything is built.
  ParseVersionInfo(data, source);  // every node checked
  const VersionReader r(data, source);
  VersionTree root = ReadTree(r, data, r.Node(0, r.size(), "root node"), "node");
  const std::u16string key16 = Utf16(key), value16 = Utf16(value);
  // The added one is the closing NUL, which the value length includes. The limit keeps the cast
  // below lossless; WriteTree still checks the whole node's size.
  if (value16.size() + 1 > 0x7fff) throw PeError(source + ": version resource: the value of " + key + " is too long");
  VersionTree string;
  string.type = 1;
  string.key = key16;
  string.value_length = static_cast<std::uint16_t>(value16.size() + 1);
  for (char16_t c : value16) {
    string.value.push_back(static_cast<std::uint8_t>(c));
    string.value.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  string.value.push_back(0);
  string.value.push_back(0);
  for (VersionTree& block : root.children) {
    if (block.key != u"StringFileInfo") continue;
    // The string is set in each table, whatever its language. Duplicates of the key are all
    // replaced, and a table without it gets it at the end, after the loop, as push_back may
    // invalidate the iterators.
    for (VersionTree& table : block.children) {
      bool found = false;
      for (VersionTree& entry : table.children) {
        if (entry.key != key16) continue;
        entry = string;
        found = true;
      }
      if (!found) table.children.push_back(string);
    }
  }
  std::vector<std::uint8_t> out;
  WriteTree(root, out, source);
  return out;
}

// The first match in file order wins, whichever table it is from. The pointer refers into
// `strings`, so it lasts only while that vector is unchanged; null means no such key.
const std::string* PeVersionInfo::String(const std::string& key) const {
  for (const PeVersionString& s : strings) {
    if (s.key == key) return &s.value;
  }
  return nullptr;
}

}  // namespace formats
