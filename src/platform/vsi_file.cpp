#include "platform/vsi_file.h"

#include <cerrno>

namespace varnholt {

bool IsVirtualPath(std::string_view path) {
  return path.substr(0, 4) == "/vsi";
}

Status StatVirtualFile(const std::string& path, std::int64_t* size) {
  VSIStatBufL status{};
  const int wanted = VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG | VSI_STAT_SIZE_FLAG;
  if (VSIStatExL(path.c_str(), &status, wanted) != 0) {
    return Status::Fail(Reason::kNoDataFile, ENOENT);
  }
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
  if (file_ == nullptr) return Status::Fail(Reason::kSystem);
  size_ = size;
  position_ = 0;
  failed_ = false;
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
  failed_ = false;
  if (file_ == nullptr || count == 0) return 0;
  const std::size_t got = VSIFReadL(buffer, 1, count, file_);
  position_ += got;
  // A short read is the end of the file only where the file ends; anywhere
  // else the handler gave up (a lost connection, a damaged archive member).
  if (got < count && position_ < static_cast<std::uint64_t>(size_)) failed_ = true;
  return got;
}

void VsiReadOnlyFile::Close() {
  if (file_ != nullptr) VSIFCloseL(file_);
  file_ = nullptr;
}

}  // namespace varnholt
