#include "loopback_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cpl_conv.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace varnholt::test {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;
// Bounds one waiting phase, not a whole Start: PythonServer and S3Server may spend it once on the
// log and again on the port, about 40 s together.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(20);

// Probes by completing a TCP connection and closing it without sending a request.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// A loopback port that was free a moment ago: the kernel's pick for a socket
// bound to port 0. Another process may take it before the server binds it,
// so callers retry.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname needs the buffer size going in, and overwrites `address` with the port the kernel
  // chose.
  socklen_t length = sizeof address;
  // Stays 0 when bind or getsockname fails; WaitUntilAccepting never probes port 0.
  int port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A file that cannot be opened reads as empty text, so callers can poll a log the server has not
// created yet.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Stop uses base-class members only, so it still works here, after the derived part is gone. The
// Start functions rely on this when they return null and drop the server.
LoopbackServer::~LoopbackServer() {
  Stop();
}

std::string LoopbackServer::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

// Needs `pid_` to hold no live child, since the new pid replaces it. execv does no PATH search, so
// argv[0] has to be the program's path. True means the fork worked: a failed exec shows up later
// as a child that exited with 127, which Running notices.
bool LoopbackServer::Spawn(const std::vector<std::string>& argv, const fs::path& log) {
  // Everything the child needs is made before the fork: it only calls what
  // is safe between fork and exec.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string log_path = log.string();
  // Taken before the fork so that the child can tell whether its parent died before prctl took
  // effect; the death signal would then never come. Linux ties that signal to the thread that
  // forked, so that thread has to live as long as the server is needed.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server goes when the test goes, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    // Appending keeps the output of earlier attempts when nginx is started again with the same
    // log.
    const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

// waitpid gives 0 while the child runs. Otherwise the child has been reaped or cannot be waited
// for, and `pid_` is cleared so that Stop does not signal a number the system may have given to
// another process.
bool LoopbackServer::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

// Checking the process first ends the wait soon after the child exits, not after the full 20 s.
// False may also mean a timeout with the child still alive, so a caller has to stop it before a
// new Spawn.
bool LoopbackServer::WaitUntilAccepting() {
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    if (!Running()) return false;
    if (port_ != 0 && Accepts(port_)) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// Polls for up to 5 s after SIGTERM, about 250 checks at 20 ms, then sends SIGKILL, which a
// process cannot catch, and blocks until the child is reaped. `port_` keeps its value, so
// address() still names the old port.
void LoopbackServer::Stop() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + kStopLimit;
  int status = 0;
  while (Clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) != 0) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::unique_ptr<NginxServer> NginxServer::Start(const fs::path& root, const fs::path& work_dir,
                                                std::string& why) {
  const std::string nginx = VARNHOLT_NGINX;
  if (nginx.empty() || ::access(nginx.c_str(), X_OK) != 0) {
    why = "nginx not installed (Debian package nginx-light; scripts/setup.sh installs it)";
    return nullptr;
  }
  fs::create_directories(work_dir / "tmp");
  std::unique_ptr<NginxServer> server(new NginxServer());
  server->access_log_ = work_dir / "access.log";
  const fs::path error_log = work_dir / "error.log";
  // A port taken by someone else between our pick and nginx's bind makes
  // nginx exit at once; a few fresh picks get past that.
  for (int attempt = 0; attempt < 5; ++attempt) {
    server->port_ = FreeLoopbackPort();
    const fs::path config = work_dir / "nginx.conf";
    const std::string tmp = (work_dir / "tmp").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // nginx reads it. `daemon off` and `master_process off` keep the server in the one process
    // whose pid Spawn recorded; a daemon would fork away and look as if it had exited. The `bytes`
    // format has to stay in step with the regex in Requests.
    std::ofstream(config) << "daemon off;\n"
                          << "master_process off;\n"
                          << "pid " << (work_dir / "nginx.pid").string() << ";\n"
                          << "error_log " << error_log.string() << ";\n"
                          << "events { worker_connections 64; }\n"
                          << "http {\n"
                          << "  log_format bytes '$request_method $uri $status $body_bytes_sent "
                             "\"$http_range\"';\n"
                          << "  access_log " << server->access_log_.string() << " bytes;\n"
                          << "  client_body_temp_path " << tmp << "; proxy_temp_path " << tmp
                          << "; fastcgi_temp_path " << tmp << "; uwsgi_temp_path " << tmp
                          << "; scgi_temp_path " << tmp << ";\n"
                          << "  server {\n"
                          << "    listen 127.0.0.1:" << server->port_ << ";\n"
                          << "    root " << root.string() << ";\n"
                          << "    autoindex on;\n"
                          << "  }\n"
                          << "}\n";
    if (!server->Spawn(
            {nginx, "-e", error_log.string(), "-p", work_dir.string(), "-c", config.string()},
            work_dir / "nginx.out")) {
      why = "cannot start nginx";
      return nullptr;
    }
    if (server->WaitUntilAccepting()) return server;
    // After a timeout nginx may still run; the next Spawn would overwrite its pid and leave it
    // behind.
    server->Stop();
  }
  why = "nginx did not come up: " + ReadText(error_log);
  return nullptr;
}

std::vector<NginxServer::Request> NginxServer::Requests() const {
  std::vector<Request> requests;
  std::istringstream lines(ReadText(access_log_));
  std::string line;
  // The groups follow the `bytes` log format: GET /a.img 206 100 "bytes=0-99" gives status 206,
  // 100 body bytes and the range bytes=0-99. Lines of another shape are skipped.
  const std::regex format(R"re(^(\S+) (\S+) (\d+) (\d+) "([^"]*)"$)re");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, format)) continue;
    requests.push_back({match[1], match[2], std::stoi(match[3]), std::stoll(match[4]), match[5]});
  }
  return requests;
}

// `port_pattern` must capture the port in its first group, because that group is what becomes
// `port_`.
std::unique_ptr<PythonServer> PythonServer::Start(const std::vector<std::string>& args,
                                                  const std::string& port_pattern,
                                                  const fs::path& work_dir, std::string& why) {
  const std::string python = VARNHOLT_PYTHON;
  if (python.empty() || ::access(python.c_str(), X_OK) != 0) {
    why = "no Python interpreter for the test servers (Debian's /usr/bin/python3)";
    return nullptr;
  }
  fs::create_directories(work_dir);
  std::unique_ptr<PythonServer> server(new PythonServer());
  // A fresh log, so that the port found in it is this server's.
  const fs::path log = work_dir / "server.log";
  fs::remove(log);
  // -u turns off Python's output buffering; otherwise the line with the port could sit in a buffer
  // while the loop below waits for it.
  std::vector<std::string> argv = {python, "-u"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!server->Spawn(argv, log)) {
    why = "cannot start " + python;
    return nullptr;
  }
  // Port 0 lets the server pick its own port, which it names in its log.
  const std::regex listening(port_pattern);
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline && server->Running()) {
    std::smatch match;
    const std::string text = ReadText(log);
    if (std::regex_search(text, match, listening)) {
      server->port_ = std::stoi(match[1]);
      if (server->WaitUntilAccepting()) return server;
      // A port that was found but did not accept shares the error path with an early exit and a
      // timeout.
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  why = "the Python test server did not come up: " + ReadText(log);
  return nullptr;
}

std::unique_ptr<PythonServer> PythonServer::StartHttpServer(const fs::path& root,
                                                            const fs::path& work_dir,
                                                            std::string& why) {
  return Start({"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root.string()},
               R"(Serving HTTP on 127\.0\.0\.1 port (\d+))", work_dir, why);
}

std::unique_ptr<PythonServer> PythonServer::StartFaultServer(const std::vector<std::string>& args,
                                                             const fs::path& work_dir,
                                                             std::string& why) {
  // The script path goes before its arguments, so the command becomes python -u SCRIPT ARGS.
  std::vector<std::string> argv = {VARNHOLT_FAULT_SERVER};
  argv.insert(argv.end(), args.begin(), args.end());
  return Start(argv, R"(listening on 127\.0\.0\.1:(\d+))", work_dir, why);
}

std::unique_ptr<S3Server> S3Server::Start(const std::string& bucket, const fs::path& work_dir,
                                          std::string& why) {
  const std::string node = VARNHOLT_NODE;
  const std::string script = VARNHOLT_S3RVER;
  // node has to be executable, but it merely reads the script, so R_OK is enough there.
  if (node.empty() || ::access(node.c_str(), X_OK) != 0 || ::access(script.c_str(), R_OK) != 0) {
    why =
        "the S3 test server is not installed (node and the npm package s3rver; the build "
        "installs it into the build folder when npm is present)";
    return nullptr;
  }
  fs::create_directories(work_dir / "objects");
  std::unique_ptr<S3Server> server(new S3Server());
  const fs::path log = work_dir / "s3rver.log";
  // Port 0 lets the server pick its own port, which it names in its first line.
  if (!server->Spawn({node, script, "--directory", (work_dir / "objects").string(), "--address",
                      "127.0.0.1", "--port", "0", "--configure-bucket", bucket},
                     log)) {
    why = "cannot start node";
    return nullptr;
  }
  const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
  const auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline && server->Running()) {
    std::smatch match;
    const std::string text = ReadText(log);
    if (std::regex_search(text, match, listening)) {
      server->port_ = std::stoi(match[1]);
      if (server->WaitUntilAccepting()) return server;
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  why = "the S3 test server did not come up: " + ReadText(log);
  return nullptr;
}

ScopedConfig::ScopedConfig(const std::vector<std::pair<std::string, std::string>>& options) {
  for (const auto& [key, value] : options) {
    // Asks for this thread's own value, so that a process-wide setting is not copied into the
    // thread on restore. `had_value_` tells an option that was unset from one set to an empty
    // string.
    const char* old = CPLGetThreadLocalConfigOption(key.c_str(), nullptr);
    saved_.emplace_back(key, old != nullptr ? old : "");
    had_value_.push_back(old != nullptr);
    CPLSetThreadLocalConfigOption(key.c_str(), value.c_str());
  }
}

ScopedConfig::~ScopedConfig() {
  // Goes backwards so that a key listed twice ends at its first saved value: with A at 0 and the
  // options A=1, A=2, the saved values are 0 and 1, restored as 1, then 0. A null value unsets the
  // option. This has to run on the thread that built the object.
  for (std::size_t i = saved_.size(); i-- > 0;) {
    CPLSetThreadLocalConfigOption(saved_[i].first.c_str(),
                                  had_value_[i] ? saved_[i].second.c_str() : nullptr);
  }
}

// Turning virtual hosting off puts the bucket into the URL path; as a host name prefix it could
// not work with a bare IP address.
std::vector<std::pair<std::string, std::string>> S3Options(const S3Server& server) {
  return {{"AWS_S3_ENDPOINT", server.address()},
          {"AWS_HTTPS", "NO"},
          {"AWS_VIRTUAL_HOSTING", "FALSE"},
          {"AWS_ACCESS_KEY_ID", "S3RVER"},
          {"AWS_SECRET_ACCESS_KEY", "S3RVER"},
          {"AWS_REGION", "us-east-1"},
          // Credentials and settings of the machine's user must not leak in.
          {"CPL_AWS_CREDENTIALS_FILE", "/nonexistent"},
          {"AWS_CONFIG_FILE", "/nonexistent"}};
}

}  // namespace varnholt::test
