// A fuzz target as a plain test program: the same harness that libFuzzer
// drives in fuzz/run.sh, linked with this main instead, so that the test
// command runs it with the native build's compiler and sanitizers.
//
//   <target>_replay [--mutations N] [--seed S] [--dict FILE] [--max-len N]
//                   [--artifact-prefix P] FILE_OR_FOLDER...
//
// Runs LLVMFuzzerTestOneInput (after LLVMFuzzerInitialize, when the harness
// has one) on every file given and every file in each folder given, in name
// order; then on N inputs made from those by seeded random mutations (bit
// flips, new and removed bytes, copies within an input, splices of two
// inputs, the dictionary's tokens; a few at a time), the same N inputs for
// the same seed (default 1), files and dictionary.  Those are cut to
// --max-len bytes (default 4400).  There is no coverage feedback: this
// replays what is known and explores a little around it; fuzz/run.sh searches.
//
// When an input crashes, traps or draws a sanitizer report, it is written
// to <P>crash-<hash of its bytes> (P defaults to ./) and its path printed,
// with where it came from; `<target>_replay <that file>` runs it alone.
//
// Exit status: 0 every input passed, 2 bad command line or unreadable file;
// a failing input ends the program as the failure does (a signal, or the
// sanitizer's exit status).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
  std::string name;
  Bytes bytes;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "replay: %s\n", message.c_str());
  std::exit(2);
}

Bytes ReadFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) Fail(path + ": cannot read");
  Bytes bytes;
  uint8_t buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) Fail(path + ": cannot read");
  return bytes;
}

// The files of a folder, by name.
std::vector<std::string> ListFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) Fail(folder + ": cannot list");
  std::vector<std::string> files;
  while (dirent* entry = readdir(dir)) {
    std::string path = folder + "/" + entry->d_name;
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) files.push_back(path);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// libFuzzer's dictionary format: one "token" a line, optionally name="token",
// with \\, \" and \xNN escapes; # begins a comment line.
std::vector<Bytes> ReadDictionary(const std::string& path) {
  const Bytes text = ReadFile(path);
  std::vector<Bytes> tokens;
  size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n') ++end;
    const std::string line(text.begin() + at, text.begin() + end);
    at = end + 1;
    size_t open = line.find('"'), close = line.rfind('"');
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (open == std::string::npos || close <= open)
      Fail(path + ":" + std::to_string(number) + ": expected a quoted token");
    Bytes token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\') {
        token.push_back(uint8_t(line[i]));
      } else if (i + 1 < close && line[i + 1] == 'x') {
        if (i + 3 >= close || !std::isxdigit(uint8_t(line[i + 2])) || !std::isxdigit(uint8_t(line[i + 3])))
          Fail(path + ":" + std::to_string(number) + ": \\x needs two hexadecimal digits");
        token.push_back(uint8_t(std::strtoul(line.substr(i + 2, 2).c_str(), nullptr, 16)));
        i += 3;
      } else if (i + 1 < close) {
        token.push_back(uint8_t(line[++i]));
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

// splitmix64: the same numbers for the same seed on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? size_t(Next() % n) : 0; }

 private:
  uint64_t state_;
};

// Bytes that mean something in a text file like the seeds, for a changed byte
// to land on half the time.
constexpr char kSpecial[] = "0123456789.,=[]a-+eE \t\r\n\x1a";

uint8_t SomeByte(Random& random) {
  return random.Below(2) ? uint8_t(kSpecial[random.Below(sizeof kSpecial)]) : uint8_t(random.Next());
}

// One small random change to `b`; `other` is another input to splice in.
void Mutate(Bytes& b, const Bytes& other, const std::vector<Bytes>& dictionary, Random& random) {
  size_t at = random.Below(b.size() + 1);   // a position, the end included
  switch (random.Below(8)) {
    case 0:   // flip a bit
      if (at < b.size()) b[at] ^= uint8_t(1u << random.Below(8));
      break;
    case 1:   // change a byte
      if (at < b.size()) b[at] = SomeByte(random);
      break;
    case 2:   // insert one to four bytes
      for (size_t n = 1 + random.Below(4); n > 0; --n) b.insert(b.begin() + at, SomeByte(random));
      break;
    case 3: {   // remove up to 16 bytes
      size_t n = std::min(b.size() - std::min(at, b.size()), 1 + random.Below(16));
      b.erase(b.begin() + at, b.begin() + at + n);
      break;
    }
    case 4: {   // copy a piece of the input elsewhere into it
      if (b.empty()) break;
      size_t from = random.Below(b.size());
      size_t n = 1 + random.Below(std::min<size_t>(b.size() - from, 64));
      Bytes piece(b.begin() + from, b.begin() + from + n);
      b.insert(b.begin() + at, piece.begin(), piece.end());
      break;
    }
    case 5: {   // insert a token, or write it over what is there
      if (dictionary.empty()) break;
      const Bytes& token = dictionary[random.Below(dictionary.size())];
      if (random.Below(2)) {
        b.insert(b.begin() + at, token.begin(), token.end());
      } else {
        if (b.size() < at + token.size()) b.resize(at + token.size());
        std::copy(token.begin(), token.end(), b.begin() + at);
      }
      break;
    }
    case 6: {   // this input's head, the other's tail
      size_t from = random.Below(other.size() + 1);
      b.resize(at);
      b.insert(b.end(), other.begin() + from, other.end());
      break;
    }
    case 7:   // the first byte chooses what the harness does with the rest
      if (b.empty()) b.push_back(0);
      b[0] = uint8_t(random.Next());
      break;
  }
}

// ---- reporting the input that failed ----------------------------------------------
// Done from a signal handler or the sanitizer's last callback, so with the
// few calls that are safe there, on what was prepared before the input ran.

struct Current {
  const uint8_t* data = nullptr;
  size_t size = 0;
  const char* seed = nullptr;   // the file it is, or it was made from
  long mutation = -1;           // -1: the file itself
};
Current current;
char artifact_prefix[4096];
const char* program = "";
volatile sig_atomic_t reported = 0;

void Put(const char* s) {
  if (write(STDERR_FILENO, s, std::strlen(s)) < 0) {}
}

void PutNumber(unsigned long long n) {
  char digits[24], *p = digits + sizeof digits;
  *--p = '\0';
  do *--p = char('0' + n % 10); while (n /= 10);
  Put(p);
}

void ReportInput() {
  if (reported || !current.seed) return;
  reported = 1;
  uint64_t hash = 0xcbf29ce484222325u;   // FNV-1a of the bytes names the file
  for (size_t i = 0; i < current.size; ++i) hash = (hash ^ current.data[i]) * 0x100000001b3u;
  char path[sizeof artifact_prefix + 32];
  std::strcpy(path, artifact_prefix);
  char* end = path + std::strlen(path);
  std::memcpy(end, "crash-", 6);
  end += 6;
  for (int shift = 60; shift >= 0; shift -= 4) *end++ = "0123456789abcdef"[hash >> shift & 15];
  *end = '\0';

  Put("\nreplay: the input that failed: ");
  if (current.mutation >= 0) {
    Put("mutation ");
    PutNumber(current.mutation);
    Put(" of ");
  }
  Put(current.seed);
  Put(" (");
  PutNumber(current.size);
  Put(" bytes)\n");
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool saved = fd >= 0 && write(fd, current.data, current.size) == ssize_t(current.size);
  if (fd >= 0) close(fd);
  if (saved) {
    Put("replay: saved as ");
    Put(path);
    Put("\nreplay: run it alone with: ");
    Put(program);
    Put(" ");
    Put(path);
    Put("\n");
  } else {
    Put("replay: could not save it as ");
    Put(path);
    Put("\n");
  }
}

void OnSignal(int signal) {
  ReportInput();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// The signals the sanitizers leave alone (they report the others, then
// call ReportInput).
void CatchFailures() {
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(ReportInput);
  for (int signal : {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS}) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void Run(const Bytes& input, const std::string& seed, long mutation) {
  // The harness gets a copy of its own, so that reading past the end is caught.
  uint8_t* data = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
  std::copy(input.begin(), input.end(), data);
  current = {data, input.size(), seed.c_str(), mutation};
  LLVMFuzzerTestOneInput(data, input.size());
  current = {};
  std::free(data);
}

unsigned long long Number(const char* option, const char* text) {
  char* end;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (!*text || *end || errno || text[0] == '-') Fail(std::string(option) + ": not a number: " + text);
  return n;
}

constexpr char kUsage[] =
    "usage: %s [--mutations N] [--seed S] [--dict FILE] [--max-len N] [--artifact-prefix P] FILE_OR_FOLDER...\n";

[[noreturn]] void Usage() {
  std::fprintf(stderr, kUsage, program);
  std::exit(2);
}

}  // namespace

// GCC's UBSan has a run-time of its own, apart from ASan's, and never calls
// ASan's death callback; told to abort after its report rather than exit, it
// lets the SIGABRT handler name the input.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }

int main(int argc, char** argv) {
  program = argv[0];
  unsigned long long mutations = 0, seed = 1, max_len = 4400;
  std::string dictionary_file, prefix = "./";
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::printf(kUsage, argv[0]);
      return 0;
    }
    bool has_value = i + 1 < argc;
    if (arg == "--mutations" && has_value) mutations = Number(argv[i], argv[i + 1]), ++i;
    else if (arg == "--seed" && has_value) seed = Number(argv[i], argv[i + 1]), ++i;
    else if (arg == "--max-len" && has_value) max_len = Number(argv[i], argv[i + 1]), ++i;
    else if (arg == "--dict" && has_value) dictionary_file = argv[++i];
    else if (arg == "--artifact-prefix" && has_value) prefix = argv[++i];
    else if (arg.starts_with("--")) Usage();
    else inputs.push_back(arg);
  }
  if (inputs.empty()) Usage();

  // Everything is read before the harness starts: it may change directory.
  std::vector<Seed> seeds;
  for (const std::string& input : inputs) {
    struct stat status;
    if (stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      for (const std::string& file : ListFolder(input)) seeds.push_back({file, ReadFile(file)});
    } else {
      seeds.push_back({input, ReadFile(input)});
    }
  }
  const std::vector<Bytes> dictionary = dictionary_file.empty() ? std::vector<Bytes>() : ReadDictionary(dictionary_file);
  // Relative to where the program started, whatever the harness does.
  if (!prefix.starts_with('/')) {
    char here[4096];
    if (!getcwd(here, sizeof here)) Fail("cannot name the current folder");
    prefix = std::string(here) + "/" + (prefix.starts_with("./") ? prefix.substr(2) : prefix);
  }
  if (prefix.size() >= sizeof artifact_prefix) Fail("--artifact-prefix: too long");
  std::strcpy(artifact_prefix, prefix.c_str());

  CatchFailures();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  for (const Seed& s : seeds) Run(s.bytes, s.name, -1);
  if (!seeds.empty()) {
    Random random(seed);
    for (unsigned long long m = 0; m < mutations; ++m) {
      const Seed& from = seeds[random.Below(seeds.size())];
      const Seed& other = seeds[random.Below(seeds.size())];
      Bytes input = from.bytes;
      for (size_t n = 1 + random.Below(4); n > 0; --n) Mutate(input, other.bytes, dictionary, random);
      if (input.size() > max_len) input.resize(max_len);
      Run(input, from.name, long(m));
    }
  }
  std::printf("replay: %zu files and %llu mutations (seed %llu) passed\n", seeds.size(), mutations, seed);
  return 0;
}
