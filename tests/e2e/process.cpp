// Child processes, commands run to completion, scratch directories.
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& cwd, const std::string& stdout_path, const std::string& stderr_path) {
  // The strings and pointer arrays are built before the fork, leaving the child little but system
  // calls to make. The envp pointers are taken only once env_strings is complete, as a growing
  // vector moves its strings.
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test run
    // An empty cwd keeps the parent's directory. A failed setup step exits with 127, as a failed
    // exec does, so the parent sees it only through wait().
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The program is looked up on the parent's PATH, not the one in env.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
}

Process::~Process() {
  if (running()) {
    signal(SIGKILL);
    wait(5s);
  }
}

bool Process::running() { return !wait(0ms).has_value(); }

void Process::signal(int sig) {
  // Once status_ is set the child has been reaped, and its pid may already belong to another
  // process.
  if (!status_) kill(pid_, sig);
}

// Polls every 10 ms and keeps the result, so later calls return at once; nullopt means still not
// reaped at the timeout.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // An exit code stays as it is, a death by signal turns negative: SIGKILL gives -9.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    // Checked after waitpid, so that a timeout of 0 still polls once, which running() relies on.
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

std::string make_temp_dir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the name it chose over the X's in pattern.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A file that can't be opened reads as empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> list_files(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir).string());
  return files;
}

std::string run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int* status) {
  const std::string dir = make_temp_dir("audimark-run");
  std::optional<int> code;
  {
    // The inner scope ends a command still running after 30 s before its output is read.
    Process p(argv, env, {}, dir + "/out");
    code = p.wait(30s);
  }
  if (status) *status = code.value_or(-1);
  std::string out = read_file(dir + "/out");
  fs::remove_all(dir);
  return out;
}

}  // namespace e2e
