/*
 * Puts a stdio FILE* on top of a VsiReadOnlyFile through fopencookie. Open hands the object itself
 * to stdio as the cookie, so buffered reads and seeks on the stream come back to Read and Seek,
 * which keep their place in position_ and note errors in failed_.
 */
#include "platform/vsi_text_stream.h"

namespace varnholt {
namespace {

// GDAL's network file systems fetch 16 KB blocks and read ahead on
// sequential reads, so a larger chunk saves calls, not requests.
constexpr std::size_t kChunkSize = 32 * 1024;

}  // namespace

std::unique_ptr<VsiTextStream> VsiTextStream::Open(const std::string& path, Status* status) {
  std::unique_ptr<VsiTextStream> text(new VsiTextStream());
  Status opened = text->file_.Open(path);
  if (opened) {
    // There is no write or close callback: closing the stream leaves file_ to its own destructor.
    const cookie_io_functions_t functions = {&VsiTextStream::Read, nullptr, &VsiTextStream::Seek,
                                             nullptr};
    text->stream_ = fopencookie(text.get(), "r", functions);
    text->buffer_.reset(new char[kChunkSize]);
    if (text->stream_ == nullptr ||
        setvbuf(text->stream_, text->buffer_.get(), _IOFBF, kChunkSize) != 0) {
      opened = Status::Fail(Reason::kSystem);
    }
  }
  if (status != nullptr) *status = opened;
  if (!opened) return nullptr;
  return text;
}

VsiTextStream::~VsiTextStream() {
  // Runs before the members are destroyed, while buffer_ and the cookie that stdio holds still
  // exist.
  if (stream_ != nullptr) std::fclose(stream_);
}

ssize_t VsiTextStream::Read(void* cookie, char* buffer, size_t size) {
  auto* text = static_cast<VsiTextStream*>(cookie);
  // The Seek callback only records position_, so the file is moved there before every read.
  if (!text->file_.Seek(text->position_)) {
    text->failed_ = true;
    return -1;
  }
  const std::size_t got = text->file_.Read(buffer, size);
  if (text->file_.failed()) {
    text->failed_ = true;
    return -1;
  }
  text->position_ += static_cast<off64_t>(got);
  return static_cast<ssize_t>(got);
}

int VsiTextStream::Seek(void* cookie, off64_t* offset, int whence) {
  auto* text = static_cast<VsiTextStream*>(cookie);
  off64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = text->position_;
      break;
    case SEEK_END:
      base = text->file_.size();
      break;
    default:
      return -1;
  }
  // Refuses a target before the start, such as -11 from the end of a 10-byte file.
  if (*offset < -base) return -1;
  text->position_ = base + *offset;
  *offset = text->position_;
  return 0;
}

}  // namespace varnholt
