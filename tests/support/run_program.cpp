/*
 * Starts other programs for the tests, through CreateProcess on Windows and posix_spawn elsewhere.
 * One way runs a program to its end, with its output sent to files that are read back afterwards,
 * so no pipe can fill up and stall it. The other leaves the program running beside the test until
 * it is killed, at the latest when its object is destroyed. In both, the arguments reach the child
 * as separate strings without a shell, which on Windows takes careful quoting into one command
 * line.
 */
#include "tests/support/run_program.h"

#include <cstring>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
extern char** environ;
#endif

namespace testing_support {

namespace {

// Every carriage return is dropped, so that the same expected text fits on Windows and elsewhere.
// A file that cannot be opened reads as empty.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lf;
  for (char c : text)
    if (c != '\r') lf += c;
  return lf;
}

#if defined(_WIN32)

// One argument as the C run-time's command-line parser reads it back.
std::string Quoted(const std::string& arg) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') { ++backslashes; continue; }
    // Backslashes are special only before a quote, so they are held back until the next character
    // is known. Before a quote they are doubled, with one more to escape it; before anything else
    // they stay as they are.
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, '\\');
  return q + "\"";
}

// Opens a file, emptied if it exists, with a handle that a child process can inherit. The caller
// closes it.
HANDLE Inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

#endif

}  // namespace

// The folder `scratch` must exist. Its stdout.txt and stderr.txt are overwritten by each run, so
// runs at the same time need folders of their own. If the program does not start, the result comes
// back as constructed, with no output read.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& scratch) {
  ProgramResult result;
  const std::string out_path = scratch + "/stdout.txt", err_path = scratch + "/stderr.txt";
#if defined(_WIN32)
  std::string command = Quoted(program);
  for (const std::string& a : arguments) {
    command += ' ';
    command += Quoted(a);
  }
  // The environment block: this process's variables, those given replacing
  // their namesakes (compared without case, as Windows does).
  std::string block;
  char* own = GetEnvironmentStringsA();
  for (const char* v = own; *v; v += std::strlen(v) + 1) {
    // The search for '=' starts at the second character because Windows keeps entries whose names
    // begin with one, such as "=C:=C:\work".
    std::string entry = v, name = entry.substr(0, entry.find('=', 1));
    bool replaced = false;
    for (const auto& [key, value] : environment) replaced |= lstrcmpiA(key.c_str(), name.c_str()) == 0;
    if (!replaced) block += entry + '\0';
  }
  FreeEnvironmentStringsA(own);
  for (const auto& [key, value] : environment) block += key + "=" + value + '\0';
  // The block is a run of NUL-terminated strings, ended by one more NUL.
  block += '\0';

  HANDLE out = Inheritable(out_path), err = Inheritable(err_path);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a writable buffer, so the command line is copied with its closing NUL.
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr,
                                &startup, &process);
  // The child has inherited handles of its own; these copies are closed whether or not it started.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return result;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.exit_code = int(code);
#else
  std::vector<std::string> env_strings;
  for (char** v = environ; *v; ++v) {
    std::string entry = *v;
    if (!environment.count(entry.substr(0, entry.find('=')))) env_strings.push_back(entry);
  }
  for (const auto& [key, value] : environment) env_strings.push_back(key + "=" + value);
  // These arrays point into the strings of `env_strings` and `args`, so both vectors must be
  // complete before the pointers are taken and outlive the spawn.
  std::vector<char*> envp, argv;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens take place in the child. Standard input from /dev/null gives a program that reads
  // it an immediate end of file instead of a wait.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and is reported as -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  return result;
}

// Returns as soon as the program is started, with this process's environment. An empty
// `error_file` leaves the standard streams unredirected.
RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& error_file) {
#if defined(_WIN32)
  std::string command = Quoted(program);
  for (const std::string& a : arguments) command += ' ' + Quoted(a);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  HANDLE err = INVALID_HANDLE_VALUE;
  if (!error_file.empty()) {
    err = Inheritable(error_file);
    // This flag covers all three streams at once, so input and output are given explicitly as
    // invalid handles.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = INVALID_HANDLE_VALUE;
    startup.hStdError = err;
  }
  PROCESS_INFORMATION process = {};
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  started_ = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, err != INVALID_HANDLE_VALUE, 0, nullptr,
                            nullptr, &startup, &process);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (started_) {
    // Only the process handle is kept, for Kill to end the program and wait on.
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
#else
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!error_file.empty())
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  started_ = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  pid_ = pid;
#endif
}

// Clearing `started_` first makes a second call harmless, so the destructor may follow an explicit
// Kill. It is also false when the start failed.
void RunningProgram::Kill() {
  if (!started_) return;
  started_ = false;
#if defined(_WIN32)
  TerminateProcess(process_, 9);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
#else
  kill(pid_, SIGKILL);
  int status = 0;
  // Waiting collects the ended child, so no zombie is left and the program is gone when Kill
  // returns. Until then its process id cannot be reused, even if it had already exited by itself.
  waitpid(pid_, &status, 0);
#endif
}

RunningProgram::~RunningProgram() { Kill(); }

}  // namespace testing_support
