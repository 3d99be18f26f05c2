#ifndef VARNHOLT_TESTS_LOOPBACK_SERVERS_H
#define VARNHOLT_TESTS_LOOPBACK_SERVERS_H

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace varnholt::test {

// A server process that a test starts on 127.0.0.1 and that stops with the
// object (or with the test process, should that die first). Every wait is
// bounded.
class LoopbackServer {
 public:
  virtual ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string address() const;
  // Terminates the process and waits for it; idempotent.
  void Stop();

 protected:
  LoopbackServer() = default;
  // Runs `argv` with its output appended to `log`; false when it cannot start.
  bool Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log);
  // Waits until `port_` accepts connections or the process has exited.
  bool WaitUntilAccepting();
  bool Running();

  pid_t pid_ = -1;
  int port_ = 0;
};

// nginx serving a folder with directory listings (autoindex), with its
// configuration, logs and temporary files in a folder of its own.
class NginxServer : public LoopbackServer {
 public:
  // Null, with the reason in `why`, when nginx is not installed or does not
  // come up.
  static std::unique_ptr<NginxServer> Start(const std::filesystem::path& root,
                                            const std::filesystem::path& work_dir,
                                            std::string& why);

  // "http://127.0.0.1:PORT"
  std::string url() const { return "http://" + address(); }

  // One line of the access log.
  struct Request {
    std::string method;
    std::string uri;
    int status = 0;
    std::int64_t body_bytes = 0;  // bytes of the response body sent
    std::string range;            // the Range header, "-" without one
  };
  // Every request logged so far.
  std::vector<Request> Requests() const;

 private:
  std::filesystem::path access_log_;
};

// An S3-compatible server (the npm package s3rver, installed into the build
// folder) holding one bucket, its objects under a folder of its own. It takes
// the access key and secret "S3RVER".
class S3Server : public LoopbackServer {
 public:
  static std::unique_ptr<S3Server> Start(const std::string& bucket,
                                         const std::filesystem::path& work_dir, std::string& why);
};

// A server run by Debian's /usr/bin/python3: `python3 -m http.server`, which
// answers every request with the whole file (it serves no byte ranges), or
// one of tests/http_fault_server.py, which fail on purpose (see there).
class PythonServer : public LoopbackServer {
 public:
  // python3 -m http.server serving the folder `root`.
  static std::unique_ptr<PythonServer> StartHttpServer(const std::filesystem::path& root,
                                                       const std::filesystem::path& work_dir,
                                                       std::string& why);
  // http_fault_server.py with `args` ("serve", ROOT, "--cut", ".hdr" ...).
  static std::unique_ptr<PythonServer> StartFaultServer(const std::vector<std::string>& args,
                                                        const std::filesystem::path& work_dir,
                                                        std::string& why);

  // "http://127.0.0.1:PORT"
  std::string url() const { return "http://" + address(); }

 private:
  static std::unique_ptr<PythonServer> Start(const std::vector<std::string>& args,
                                             const std::string& port_pattern,
                                             const std::filesystem::path& work_dir,
                                             std::string& why);
};

// Sets GDAL configuration options on this thread for the lifetime of the
// object, and gives back the values they had.
class ScopedConfig {
 public:
  explicit ScopedConfig(const std::vector<std::pair<std::string, std::string>>& options);
  ScopedConfig(const std::string& key, const std::string& value) : ScopedConfig({{key, value}}) {}
  ~ScopedConfig();
  ScopedConfig(const ScopedConfig&) = delete;
  ScopedConfig& operator=(const ScopedConfig&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<bool> had_value_;
};

// The options that point GDAL's /vsis3/ at `server` with its dummy keys.
std::vector<std::pair<std::string, std::string>> S3Options(const S3Server& server);

}  // namespace varnholt::test

#endif  // VARNHOLT_TESTS_LOOPBACK_SERVERS_H
