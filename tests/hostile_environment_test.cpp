// The library against hostile environments: special files where a header or
// data file should be, other users' files and permissions, path shapes that
// GDAL's helpers misread, and GDAL settings of the host. Every case runs in a
// forked child, so that a call that waits forever fails the case instead of
// hanging the suite, and so that a case can drop to another user.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <grp.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "header/locator.h"
#include "header/writer.h"
#include "platform/atomic_file.h"
#include "platform/text_stream.h"
#include "status_printing.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace varnholt::test {
namespace {

// An unprivileged user and group that exist on every Debian system.
constexpr uid_t kOtherUid = 65534;
constexpr gid_t kOtherGid = 65534;
constexpr unsigned kChildSeconds = 10;

constexpr char kHeader[] = "ENVI\nsamples = 10\nlines = 5\nbands = 3\nmap info = {UTM, 1, 1}\n";

bool IsRoot() {
  return ::geteuid() == 0;
}

using namespace std::string_literals;

// A record that no header here holds, to see whether a failed read changed it.
ST_ImageHeaderInfo Sentinel() {
  ST_ImageHeaderInfo record;
  record.image_file = "before.img";
  record.description = "before";
  record.samples = 11;
  record.lines = 12;
  record.bands = 13;
  record.interleave = "bip";
  record.byte_order = 1;
  record.reflectance_scale_factor = 3.5;
  record.band_names = {"a", "b"};
  record.wavelength = {1.5};
  record.class_lookup = {9};
  return record;
}

bool SameRecord(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  return a.image_file == b.image_file && varnholt::test::SameValues(a, b);
}

// kHeader with a NUL byte inserted at `at`.
std::string HeaderWithNulAt(std::size_t at) {
  std::string text = kHeader;
  text.insert(at, 1, '\0');
  return text;
}

// The first bytes of an Analyze 7.5 header (348 bytes, little endian):
// sizeof_hdr, data_type, db_name, extents, regular, the image dimensions and
// a description with "=" in it. Such a file lies beside brain.img as
// brain.hdr.
std::string AnalyzeHeader() {
  std::string bytes(348, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(0, 348);
  bytes.replace(4, 4, "dsr ");
  bytes.replace(14, 9, "brain = 1");
  put32(32, 16384);
  bytes[38] = 'r';
  put32(40, 4);
  put32(44, 64 | (64u << 16));
  bytes.replace(148, 13, "samples = 99\n");
  return bytes;
}

// Who makes the calls of a case.
enum class Actor {
  kCaller,      // the test process's own user
  kFilesOwner,  // the owner of the case's files, never root (as root: the files go to 65534)
  kOtherUser,   // user 65534 (group 65534) on files of the caller's; needs root
};

// Where a case takes place: its own directory, which is also the working
// directory of the calls, and the paths they use, relative to it.
struct Scene {
  fs::path dir;
  std::string data = "scene.img";
  std::string header = "scene.hdr";     // rewritten when the save succeeds, else untouched
  std::vector<std::string> bystanders;  // files no call may change
  std::vector<std::pair<std::string, std::string>> gdal_config;
  std::string skip;  // why the case cannot be set up here

  std::string At(const std::string& name) const { return (dir / name).string(); }
  void Put(const std::string& name, std::string_view content = kHeader) const {
    fs::create_directories(fs::path(At(name)).parent_path());
    WriteFileBytes(At(name), content);
  }
  void Own(const std::string& name, uid_t uid, gid_t gid, mode_t mode) const {
    ASSERT_EQ(::lchown(At(name).c_str(), uid, gid), 0) << name;
    ASSERT_EQ(::chmod(At(name).c_str(), mode), 0) << name;
  }
};

// A POSIX access ACL in the kernel's extended-attribute form: entries
// {tag, permissions, id} after a version word, sorted by tag.
std::string AccessAcl(unsigned owner, unsigned user_perm, unsigned group, unsigned mask,
                      unsigned other) {
  std::string bytes;
  auto word16 = [&](unsigned v) { bytes.append({char(v & 0xff), char(v >> 8)}); };
  auto word32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(char((v >> (8 * i)) & 0xff));
  };
  auto entry = [&](unsigned tag, unsigned perm, std::uint32_t id) {
    word16(tag);
    word16(perm);
    word32(id);
  };
  word32(2);
  entry(0x01, owner, 0xffffffffu);
  entry(0x02, user_perm, kOtherUid);
  entry(0x04, group, 0xffffffffu);
  entry(0x10, mask, 0xffffffffu);
  entry(0x20, other, 0xffffffffu);
  return bytes;
}

void SetAttribute(Scene& s, const std::string& name, const char* key, const std::string& value) {
  if (::setxattr(s.At(name).c_str(), key, value.data(), value.size(), 0) != 0) {
    s.skip = std::string("the file system refuses ") + key + ": " + std::strerror(errno);
  }
}

// What a file is, beyond its bytes: everything a replacement must keep.
struct FileState {
  std::string bytes;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> attributes;
};

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return state;
  state.uid = status.st_uid;
  state.gid = status.st_gid;
  state.mode = status.st_mode;
  if (S_ISREG(status.st_mode)) state.bytes = ReadFileBytes(path);
  char names[4096];
  const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t got = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
    if (got >= 0) state.attributes[names + at].assign(value, static_cast<std::size_t>(got));
  }
  return state;
}

void ExpectKeptAttributes(const FileState& before, const FileState& after) {
  EXPECT_EQ(after.uid, before.uid) << "owner";
  EXPECT_EQ(after.gid, before.gid) << "group";
  EXPECT_EQ(after.mode, before.mode) << "mode";
  EXPECT_EQ(after.attributes, before.attributes) << "extended attributes";
}

// What the calls of one case did, as the child reports it.
struct Outcome {
  Reason locate = Reason::kOk;
  bool read = false;
  bool failed_read_kept_info = false;  // a read that failed left info as it was
  Reason save = Reason::kOk;
  bool gdal_error_kept = false;
};

void DropToOtherUser() {
  const gid_t groups[] = {kOtherGid};
  if (::setgroups(1, groups) != 0 || ::setgid(kOtherGid) != 0 || ::setuid(kOtherUid) != 0) {
    _exit(3);
  }
}

// Runs the locator, the reader, the writer and the spectrum reader on the
// scene in a child as `actor`, with the host's GDAL error state set to
// something of its own that every call must leave in place. False when the child did not finish in
// time (or at all).
bool RunCalls(const Scene& scene, Actor actor, Outcome& outcome, std::string& failure) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::alarm(kChildSeconds);
    if (::chdir(scene.dir.c_str()) != 0) _exit(2);
    for (const auto& [key, value] : scene.gdal_config)
      CPLSetConfigOption(key.c_str(), value.c_str());
    if (actor != Actor::kCaller && IsRoot()) DropToOtherUser();
    CPLErrorSetState(CE_Warning, CPLE_AppDefined, "the host's own warning");

    Outcome result;
    result.locate = LocateHeader(scene.data.c_str()).status.reason;
    CImageHeaderInfo header;
    header.info = Sentinel();
    result.read = header.ReadImageHeaderInfo(scene.data.c_str());
    result.failed_read_kept_info = result.read || SameRecord(header.info, Sentinel());
    // The writer is tried even where the read failed, as a caller might.
    header.info.image_file = scene.data;
    result.save = SaveHeader(header, FileSync::kSkip).reason;
    // The spectrum reader too must neither wait nor touch GDAL's error state;
    // its result is the library reader tests' business.
    std::vector<char> spectrum(1 << 20);
    CSLISpectral().ReadSpecData(scene.data.c_str(), spectrum.data(), 1, 0, nullptr);
    result.gdal_error_kept = CPLGetLastErrorType() == CE_Warning &&
                             CPLGetLastErrorNo() == CPLE_AppDefined &&
                             std::strcmp(CPLGetLastErrorMsg(), "the host's own warning") == 0;
    const bool sent = ::write(pipe_fds[1], &result, sizeof result) == sizeof result;
    _exit(sent ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  const bool received = ::read(pipe_fds[0], &outcome, sizeof outcome) == sizeof outcome;
  ::close(pipe_fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (WIFSIGNALED(wait_status)) {
    failure = WTERMSIG(wait_status) == SIGALRM
                  ? "still waiting after the time limit"
                  : std::string("killed by ") + strsignal(WTERMSIG(wait_status));
    return false;
  }
  if (!received || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    failure = "the child failed with exit status " + std::to_string(WEXITSTATUS(wait_status));
    return false;
  }
  return true;
}

void MakeSocket(Scene& s, const std::string& name) {
  // Bound by a relative name: the socket address holds no more than 107 bytes.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(s.dir);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  fs::current_path(old_cwd);
}

struct HostileCase {
  const char* what;
  void (*arrange)(Scene&);
  Actor actor;
  Reason locate;  // what LocateHeader reports
  bool read;      // ReadImageHeaderInfo's result
  Reason save;    // SaveHeader's reason; kOk means the header was rewritten
};

class HostileEnvironment : public TempDirTest {};

TEST_F(HostileEnvironment, EveryCaseEndsAtOnceWithTheSoundResult) {
  using R = Reason;
  const HostileCase cases[] = {
      {"an ordinary header (the baseline)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"a FIFO named like the header",
       [](Scene& s) {
         s.Put("scene.img", "x");
         ASSERT_EQ(::mkfifo(s.At("scene.hdr").c_str(), 0644), 0);
       },
       Actor::kCaller, R::kNotRegularFile, false, R::kNotRegularFile},
      {"a FIFO as the data file",
       [](Scene& s) {
         ASSERT_EQ(::mkfifo(s.At("scene.img").c_str(), 0644), 0);
         s.Put("scene.hdr");
       },
       Actor::kCaller, R::kNotRegularFile, false, R::kNotRegularFile},
      {"a socket named like the header",
       [](Scene& s) {
         s.Put("scene.img", "x");
         MakeSocket(s, "scene.hdr");
       },
       Actor::kCaller, R::kNotRegularFile, false, R::kNotRegularFile},
      {"a link to an endless device as the header",
       [](Scene& s) {
         s.Put("scene.img", "x");
         fs::create_symlink("/dev/zero", s.At("scene.hdr"));
       },
       Actor::kCaller, R::kNotRegularFile, false, R::kNotRegularFile},
      {"a directory named like the header",
       [](Scene& s) {
         s.Put("scene.img", "x");
         fs::create_directory(s.At("scene.hdr"));
       },
       Actor::kCaller, R::kIsDirectory, false, R::kIsDirectory},
      {"a directory as the data file",
       [](Scene& s) {
         fs::create_directory(s.At("scene.img"));
         s.Put("scene.hdr");
       },
       Actor::kCaller, R::kIsDirectory, false, R::kIsDirectory},
      {"a header without its data file", [](Scene& s) { s.Put("scene.hdr"); }, Actor::kCaller,
       R::kNoDataFile, false, R::kNoDataFile},
      {"a header that is a dangling symbolic link",
       [](Scene& s) {
         s.Put("scene.img", "x");
         fs::create_symlink("gone.hdr", s.At("scene.hdr"));
       },
       Actor::kCaller, R::kNoHeader, false, R::kNoHeader},
      {"a hard-linked header (its other name would keep the old text)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         fs::create_hard_link(s.At("scene.hdr"), s.At("copy.hdr"));
         s.bystanders = {"copy.hdr"};
       },
       Actor::kCaller, R::kOk, true, R::kHardLinked},
      {"a header reached through a symbolic link (the target is rewritten, the link stays)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("real/target.hdr");
         fs::create_symlink("real/target.hdr", s.At("scene.hdr"));
         s.header = "real/target.hdr";
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"a read-only header (0444) of the caller's own",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         ASSERT_EQ(::chmod(s.At("scene.hdr").c_str(), 0444), 0);
       },
       Actor::kFilesOwner, R::kOk, true, R::kPermission},
      {"a header the caller may not read (0200)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         ASSERT_EQ(::chmod(s.At("scene.hdr").c_str(), 0200), 0);
       },
       Actor::kFilesOwner, R::kOk, false, R::kPermission},
      {"a directory the caller may enter but not list (0311)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         ASSERT_EQ(::chmod(s.dir.c_str(), 0311), 0);
       },
       Actor::kFilesOwner, R::kPermission, false, R::kPermission},
      {"another user's 0644 header in a directory the caller's group may write",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         s.Own(".", 0, kOtherGid, 0775);
         s.Own("scene.hdr", 0, 0, 0644);
       },
       Actor::kOtherUser, R::kOk, true, R::kPermission},
      {"a colleague's group-writable header (the replacement could not keep its owner)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         s.Own(".", 0, kOtherGid, 0775);
         s.Own("scene.hdr", 0, kOtherGid, 0664);
       },
       Actor::kOtherUser, R::kOk, true, R::kOwnerWouldChange},
      {"a header whose ACL denies the caller what its group bits allow",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         s.Own(".", 0, kOtherGid, 0775);
         s.Own("scene.hdr", 0, kOtherGid, 0664);
         SetAttribute(s, "scene.hdr", "system.posix_acl_access", AccessAcl(6, 4, 6, 6, 4));
       },
       Actor::kOtherUser, R::kOk, true, R::kPermission},
      {"a header with an ACL and extended attributes, of another owner where possible",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         SetAttribute(s, "scene.hdr", "user.origin", "survey 7");
         SetAttribute(s, "scene.hdr", "system.posix_acl_access", AccessAcl(6, 6, 4, 6, 4));
         if (IsRoot()) s.Own("scene.hdr", kOtherUid, kOtherGid, 0640);
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"a directory part of more than 2048 bytes, with a decoy header in the working directory",
       [](Scene& s) {
         std::string deep;
         for (int i = 0; i < 11; ++i) deep += std::string(200, char('a' + i)) + "/";
         s.data = deep + "scene.img";
         s.header = deep + "scene.hdr";
         s.Put(s.data, "x");
         s.Put(s.header);
         s.Put("scene.hdr");
         s.bystanders = {"scene.hdr"};
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"a backslash in the data file's name, with a decoy in the directory it seems to name",
       [](Scene& s) {
         s.data = "a\\scene.img";
         s.header = "a\\scene.hdr";
         s.Put(s.data, "x");
         s.Put(s.header);
         s.Put("a/scene.hdr");
         s.bystanders = {"a/scene.hdr"};
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"twins in letter case: the exact name wins",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("SCENE.HDR");
         s.Put("scene.hdr");
         s.Put("Scene.hdr");
         s.bystanders = {"SCENE.HDR", "Scene.hdr"};
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"a directory of more than 1000 entries",
       [](Scene& s) {
         for (int i = 0; i < 1100; ++i) s.Put("f" + std::to_string(i), "");
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"GDAL_DISABLE_READDIR_ON_OPEN=TRUE",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         s.gdal_config = {{"GDAL_DISABLE_READDIR_ON_OPEN", "TRUE"}};
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr");
         s.gdal_config = {{"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"}};
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"a header name as long as the file system allows",
       [](Scene& s) {
         const std::string stem(251, 'n');
         s.data = stem + ".img";
         s.header = stem + ".hdr";
         s.Put(s.data, "x");
         s.Put(s.header);
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      // The header's text: GDAL's line reader returns null for a line that
      // begins with a NUL, as at the end of the file, and ends a line at a
      // NUL inside it; what follows was lost on a rewrite.
      {"a NUL byte on a line of its own",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr",
               "ENVI\nsamples = 10\n\0\nlines = 5\nbands = 3\nmap info = {UTM, 1, 1}\n"s);
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a NUL byte inside a value",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", HeaderWithNulAt(17));
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a NUL byte inside a brace value",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", HeaderWithNulAt(std::strlen(kHeader) - 4));
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a NUL byte after ENVI on the first line",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", HeaderWithNulAt(4));
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a NUL byte as the last byte",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", HeaderWithNulAt(std::strlen(kHeader)));
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a NUL byte beyond the first 32 KB",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", kHeader + "note = "s + std::string(40000, 'x') + "\0\n"s);
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a NUL byte first (the first line begins with NUL)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", HeaderWithNulAt(0));
       },
       Actor::kCaller, R::kOk, false, R::kNotText},
      {"a binary Analyze 7.5 header beside its image",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", AnalyzeHeader());
       },
       Actor::kCaller, R::kOk, false, R::kNotEnvi},
      {"an ESRI header of KEY VALUE lines (read as an empty record, never rewritten)",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", "BYTEORDER I\nLAYOUT BIL\nNROWS 5\nNCOLS 10\nNBANDS 3\nNBITS 16\n");
       },
       Actor::kCaller, R::kOk, true, R::kNotEnvi},
      {"an empty header",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr", "");
       },
       Actor::kCaller, R::kOk, true, R::kNotEnvi},
      {"a byte-order mark and envi in lower case",
       [](Scene& s) {
         s.Put("scene.img", "x");
         s.Put("scene.hdr",
               "\xEF\xBB\xBF"
               "envi\nsamples = 10\n");
       },
       Actor::kCaller, R::kOk, true, R::kOk},
      {"an unreachable virtual path",
       [](Scene& s) {
         s.data = "/vsicurl/http://127.0.0.1:9/scene.img";
         s.header.clear();
         s.gdal_config = {{"GDAL_HTTP_TIMEOUT", "2"}, {"GDAL_HTTP_MAX_RETRY", "0"}};
       },
       Actor::kCaller, R::kNetwork, false, R::kNetwork},
  };

  std::vector<std::string> skipped;
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.actor == Actor::kOtherUser && !IsRoot()) {
      skipped.push_back(c.what);
      continue;
    }
    Scene scene;
    scene.dir = dir_ / std::to_string(&c - cases);
    fs::create_directories(scene.dir);
    c.arrange(scene);
    if (HasFatalFailure()) return;
    if (!scene.skip.empty()) {
      skipped.push_back(std::string(c.what) + " (" + scene.skip + ")");
      continue;
    }
    if (c.actor == Actor::kFilesOwner && IsRoot()) {
      for (const auto& entry : fs::recursive_directory_iterator(scene.dir)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUid, kOtherGid), 0);
      }
      ASSERT_EQ(::lchown(scene.dir.c_str(), kOtherUid, kOtherGid), 0);
    }

    const FileState header_before =
        scene.header.empty() ? FileState{} : StateOf(scene.At(scene.header));
    std::vector<FileState> bystanders_before;
    for (const std::string& name : scene.bystanders)
      bystanders_before.push_back(StateOf(scene.At(name)));

    Outcome outcome;
    std::string failure;
    const bool finished = RunCalls(scene, c.actor, outcome, failure);
    ::chmod(scene.dir.c_str(), 0755);  // a case may have closed its directory to its owner
    ASSERT_TRUE(finished) << failure;
    EXPECT_EQ(outcome.locate, c.locate) << ReasonText(outcome.locate);
    EXPECT_EQ(outcome.read, c.read);
    EXPECT_TRUE(outcome.failed_read_kept_info) << "a failed read changed info";
    EXPECT_EQ(outcome.save, c.save) << ReasonText(outcome.save);
    EXPECT_TRUE(outcome.gdal_error_kept) << "the host's GDAL error state was overwritten";

    if (!scene.header.empty()) {
      const FileState header_after = StateOf(scene.At(scene.header));
      if (c.save == Reason::kOk) {
        EXPECT_NE(header_after.bytes, header_before.bytes) << "not rewritten";
        EXPECT_NE(header_after.bytes.find("reflectance scale factor = 1."), std::string::npos);
        ExpectKeptAttributes(header_before, header_after);
      } else {
        EXPECT_EQ(header_after.bytes, header_before.bytes) << "changed although refused";
        ExpectKeptAttributes(header_before, header_after);
      }
    }
    for (std::size_t i = 0; i < scene.bystanders.size(); ++i) {
      const FileState after = StateOf(scene.At(scene.bystanders[i]));
      EXPECT_EQ(after.bytes, bystanders_before[i].bytes) << scene.bystanders[i] << " changed";
    }
    // No temporary file is left behind, whatever the outcome.
    for (const auto& entry : fs::recursive_directory_iterator(scene.dir)) {
      EXPECT_EQ(entry.path().filename().string().rfind(".varnholt-", 0), std::string::npos)
          << entry.path();
    }
  }
  if (!skipped.empty() && !HasFailure()) {
    std::string list;
    for (const std::string& what : skipped) list += "\n  " + what;
    GTEST_SKIP() << "all other cases passed; skipped (they need root, or the file system "
                    "lacks a feature):"
                 << list;
  }
}

// The writer must replace only the version of the header it read: a change
// made by another process between the read and the rename is kept, and the
// rewrite fails.
TEST_F(HostileEnvironment, HeaderChangedBetweenReadAndRenameIsNotReplaced) {
  const std::string header = Write("scene.hdr", kHeader);
  Status status;
  const std::unique_ptr<TextStream> text = TextStream::Open(header, status);
  ASSERT_NE(text, nullptr) << StatusText(status);
  const FileIdentity read = text->identity();

  // Changed before the replacement starts: refused at once.
  WriteFileBytes(header, std::string(kHeader) + "note = theirs\n");
  EXPECT_EQ(AtomicFile::Replace(header, &read, status), nullptr);
  EXPECT_EQ(status.reason, Reason::kChangedMeanwhile);

  // Changed while the new text is being written: refused at the rename.
  const FileIdentity current = TextStream::Open(header, status)->identity();
  std::unique_ptr<AtomicFile> file = AtomicFile::Replace(header, &current, status);
  ASSERT_NE(file, nullptr) << StatusText(status);
  file->Write("ENVI\nours\n");
  WriteFileBytes(header, std::string(kHeader) + "note = theirs, longer\n");
  EXPECT_FALSE(file->Commit(FileSync::kSkip));
  EXPECT_EQ(file->status().reason, Reason::kChangedMeanwhile);
  file.reset();
  EXPECT_EQ(ReadFileBytes(header), std::string(kHeader) + "note = theirs, longer\n");
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "scene.hdr") << "left behind";
  }
}

// GDAL's line reader gives up on a line over 100 MB and returns null, as at
// the end of the file: such a header is neither read nor rewritten, so the
// entries after that line are not lost. (Outside the table: the line takes
// seconds to read.)
TEST_F(HostileEnvironment, LineOverTheLineReaderLimitIsNeitherReadNorRewritten) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "GDAL's line reader grows its buffer a few kilobytes at a time; the "
                    "sanitizer's realloc copies the whole line at each step, which takes many "
                    "minutes for this one (the plain build runs it)";
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "GDAL's line reader grows its buffer by a few hundred bytes at a time; under "
                  "the sanitizer's allocator every step copies it, and a 100 MB line takes "
                  "minutes (the plain build runs this case)";
#endif
  Write("scene.img", "x");
  const std::string header =
      "ENVI\nsamples = 10\nnote = " + std::string(101 << 20, 'x') + "\nlines = 5\n";
  Write("scene.hdr", header);
  CImageHeaderInfo object;
  object.info = Sentinel();
  EXPECT_FALSE(object.ReadImageHeaderInfo(Path("scene.img").c_str()));
  EXPECT_TRUE(SameRecord(object.info, Sentinel()));
  object.info.image_file = Path("scene.img");
  EXPECT_EQ(SaveHeader(object, FileSync::kSkip).reason, Reason::kNotText);
  EXPECT_TRUE(ReadFileBytes(Path("scene.hdr")) == header);
}

// Bytes the allocator has handed out and not had back, mapped blocks included.
std::size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// GDAL's line reader keeps a buffer the size of the longest line it read, in
// the calling thread; every call of the library frees it before it returns.
TEST_F(HostileEnvironment, NoCallKeepsTheLineReaderBuffer) {
  constexpr std::size_t kLine = 16 << 20;
  Write("scene.img", "x");
  Write("scene.hdr", "ENVI\nsamples = 1\nnote = " + std::string(kLine, 'x') + "\n");
  Write("walk.hdr", "band names = {\n" + std::string(kLine, 'y') + "}\n");
  CPLReadLine(nullptr);
  const std::size_t before = AllocatedBytes();
  if (before == 0) GTEST_SKIP() << "the allocator reports no statistics (sanitizer build)";
  CImageHeaderInfo header;
  ASSERT_TRUE(header.ReadImageHeaderInfo(Path("scene.img").c_str()));
  EXPECT_LT(AllocatedBytes(), before + kLine / 4) << "after ReadImageHeaderInfo";
  ASSERT_TRUE(header.SaveENVIHeader());
  EXPECT_LT(AllocatedBytes(), before + kLine / 4) << "after SaveENVIHeader";
  FILE* stream = std::fopen(Path("walk.hdr").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(CPLReadLine(stream), nullptr);
  CPLReadLine(nullptr);
  EXPECT_TRUE(header.ReadToSingleInfoEnd("band names = {", stream));
  EXPECT_LT(AllocatedBytes(), before + kLine / 4) << "after ReadToSingleInfoEnd";
  std::fclose(stream);
}

}  // namespace
}  // namespace varnholt::test
