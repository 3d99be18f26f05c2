#ifndef VARNHOLT_SRC_PLATFORM_VSI_FILE_H
#define VARNHOLT_SRC_PLATFORM_VSI_FILE_H

#include <cpl_vsi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnholt {

// A path served by one of GDAL's virtual file systems ("/vsizip/a.zip/lib.sli",
// "/vsicurl/https://host/lib.sli", "/vsis3/bucket/lib.sli", "/vsimem/lib.sli").
// Such paths go through GDAL's VSI layer; every other path is a local file.
bool IsVirtualPath(std::string_view path);

// Whether a virtual path is read from a server: /vsicurl/, an object store,
// or an archive or other file system chained onto one of them.
bool IsNetworkPath(std::string_view path);

// What GDAL says a virtual path is: Ok for a regular file; kNoDataFile when
// it names nothing, kNetwork when its server sent no answer at all,
// kIsDirectory or kNotRegularFile otherwise. `size` receives the file's size
// when given. A network path that GDAL remembers as missing is asked for
// again.
Status StatVirtualFile(const std::string& path, std::int64_t* size = nullptr);

// A file of a virtual file system opened for reading only, for raw reads at
// absolute positions. Only a regular file is opened. The handle is closed by
// Close or, on every other way out, by the destructor.
class VsiReadOnlyFile {
 public:
  VsiReadOnlyFile() = default;
  ~VsiReadOnlyFile();
  VsiReadOnlyFile(const VsiReadOnlyFile&) = delete;
  VsiReadOnlyFile& operator=(const VsiReadOnlyFile&) = delete;

  // Opens `path`, closing any file held before.
  Status Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // The size GDAL reported when the file was opened.
  std::int64_t size() const { return size_; }

  // Sets the position to `offset` bytes from the beginning; a negative
  // offset is refused. Past the end is allowed: reads there deliver nothing.
  bool Seek(std::int64_t offset);
  // Reads up to `count` bytes at the current position and advances it;
  // returns the bytes delivered, fewer than `count` at the end of the file or
  // after a read error (a remote server that stopped answering, for one).
  std::size_t Read(void* buffer, std::size_t count);
  // True when the last Read stopped short of both its count and the end of
  // the file: the bytes were there but could not be had.
  bool failed() const { return !failure_.ok(); }
  // Why that Read stopped: kNoByteRanges for a web server that sends only
  // whole files, kChangedMeanwhile for a remote file whose size is no longer
  // the one it was opened with, kNetwork for any other failure of a file read
  // from a server, kSystem (EIO) for one of a local archive or file system.
  // Ok otherwise.
  const Status& failure() const { return failure_; }

  void Close();

 private:
  VSILFILE* file_ = nullptr;
  std::string path_;
  std::int64_t size_ = 0;
  std::uint64_t position_ = 0;
  bool network_ = false;  // IsNetworkPath
  Status failure_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_VSI_FILE_H
