#include "platform/vsi_file.h"

#include <cpl_error.h>

#include <cerrno>
#include <cstring>

#include "platform/quiet_gdal.h"

namespace varnholt {
namespace {

// GDAL's own word, as its last error, for what went wrong; it reports these
// failures in no other way. A request that got no HTTP answer at all
// (refused, reset, timed out) leaves the warning "HTTP response code on URL:
// 0".
bool GdalGotNoHttpAnswer() {
  if (CPLGetLastErrorType() == CE_None) return false;
  const std::string_view message = CPLGetLastErrorMsg();
  constexpr std::string_view kStart = "HTTP response code on ";
  constexpr std::string_view kEnd = ": 0";
  return message.substr(0, kStart.size()) == kStart && message.size() >= kEnd.size() &&
         message.substr(message.size() - kEnd.size()) == kEnd;
}

// A server that answers a range request with the whole file: GDAL takes the
// answer only for the first bytes of a file, and fails reads further in.
bool GdalFoundNoByteRanges() {
  return CPLGetLastErrorType() != CE_None &&
         std::strstr(CPLGetLastErrorMsg(), "Range downloading not supported") != nullptr;
}

}  // namespace

bool IsVirtualPath(std::string_view path) {
  return path.substr(0, 4) == "/vsi";
}

bool IsNetworkPath(std::string_view path) {
  if (!IsVirtualPath(path)) return false;
  // The "_streaming" variants begin with the same names.
  for (const std::string_view name : {"/vsicurl", "/vsis3", "/vsigs", "/vsiaz", "/vsiadls",
                                      "/vsioss", "/vsiswift", "/vsiwebhdfs", "/vsihdfs"}) {
    if (path.find(name) != std::string_view::npos) return true;
  }
  return false;
}

Status StatVirtualFile(const std::string& path, std::int64_t* size) {
  QuietGdalErrors quiet;
  CPLErrorReset();
  VSIStatBufL status{};
  const int wanted = VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG | VSI_STAT_SIZE_FLAG;
  bool found = VSIStatExL(path.c_str(), &status, wanted) == 0;
  if (!found && IsNetworkPath(path)) {
    // GDAL remembers a path it found missing, whether the server said so or
    // could not be reached; the server is asked again, so that its own
    // answer (or its silence) decides.
    if (!GdalGotNoHttpAnswer()) {
      VSICurlPartialClearCache(path.c_str());
      found = VSIStatExL(path.c_str(), &status, wanted) == 0;
    }
    if (!found && GdalGotNoHttpAnswer()) return Status::Fail(Reason::kNetwork);
  }
  if (!found) return Status::Fail(Reason::kNoDataFile, ENOENT);
  if (VSI_ISDIR(status.st_mode)) return Status::Fail(Reason::kIsDirectory, EISDIR);
  if (!VSI_ISREG(status.st_mode)) return Status::Fail(Reason::kNotRegularFile);
  if (size != nullptr) *size = static_cast<std::int64_t>(status.st_size);
  return Status::Ok();
}

VsiReadOnlyFile::~VsiReadOnlyFile() {
  Close();
}

Status VsiReadOnlyFile::Open(const std::string& path) {
  Close();
  std::int64_t size = 0;
  if (const Status status = StatVirtualFile(path, &size); !status) return status;
  file_ = VSIFOpenL(path.c_str(), "rb");
  if (file_ == nullptr)
    return Status::Fail(IsNetworkPath(path) ? Reason::kNetwork : Reason::kSystem);
  size_ = size;
  position_ = 0;
  path_ = path;
  network_ = IsNetworkPath(path);
  failure_ = Status::Ok();
  return Status::Ok();
}

bool VsiReadOnlyFile::Seek(std::int64_t offset) {
  if (file_ == nullptr || offset < 0) return false;
  // GDAL positions are unsigned 64-bit, so every non-negative offset fits;
  // the seek itself moves nothing over the network.
  if (VSIFSeekL(file_, static_cast<vsi_l_offset>(offset), SEEK_SET) != 0) return false;
  position_ = static_cast<std::uint64_t>(offset);
  return true;
}

std::size_t VsiReadOnlyFile::Read(void* buffer, std::size_t count) {
  failure_ = Status::Ok();
  if (file_ == nullptr || count == 0) return 0;
  QuietGdalErrors quiet;
  CPLErrorReset();
  const std::size_t got = VSIFReadL(buffer, 1, count, file_);
  position_ += got;
  // A short read is the end of the file only where the file ends; anywhere
  // else the handler gave up (a lost connection, a damaged archive member).
  if (got < count && position_ < static_cast<std::uint64_t>(size_)) {
    failure_ = GdalFoundNoByteRanges() ? Status::Fail(Reason::kNoByteRanges)
               : network_              ? Status::Fail(Reason::kNetwork)
                                       : Status::Fail(Reason::kSystem, EIO);
    // A remote file replaced by a shorter one while it is read ends early
    // too; the server, asked afresh, tells that from a lost connection.
    std::int64_t size_now = 0;
    if (failure_.reason == Reason::kNetwork) {
      VSICurlPartialClearCache(path_.c_str());
      if (StatVirtualFile(path_, &size_now) && size_now != size_) {
        failure_ = Status::Fail(Reason::kChangedMeanwhile);
      }
    }
  }
  return got;
}

void VsiReadOnlyFile::Close() {
  if (file_ != nullptr) VSIFCloseL(file_);
  file_ = nullptr;
}

}  // namespace varnholt
