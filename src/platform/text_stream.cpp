#include "platform/text_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnholt {
namespace {

// Large enough that a header of a hundred thousand bands takes about a
// hundred reads, small enough to stay in the first-level cache.
constexpr std::size_t kChunkSize = 32 * 1024;

}  // namespace

std::unique_ptr<TextStream> TextStream::Open(const std::string& path, Status& status) {
  std::unique_ptr<TextStream> text(new TextStream());
  if (IsVirtualPath(path)) {
    text->virtual_file_ = std::make_unique<VsiReadOnlyFile>();
    status = text->virtual_file_->Open(path);
    if (!status.ok()) return nullptr;
    text->size_ = text->virtual_file_->size();
  } else {
    status = OpenRegularFileForReading(path, text->fd_, text->status_);
    if (!status.ok()) return nullptr;
    text->size_ = text->status_.st_size;
  }
  const cookie_io_functions_t functions = {&TextStream::Read, nullptr, &TextStream::Seek, nullptr};
  text->stream_ = fopencookie(text.get(), "r", functions);
  // The stream's buffer is the chunk; given none, stdio would pick a small
  // one of its own whatever size it is asked for.
  if (text->stream_ != nullptr) text->buffer_.reset(new char[kChunkSize]);
  if (text->stream_ == nullptr ||
      setvbuf(text->stream_, text->buffer_.get(), _IOFBF, kChunkSize) != 0) {
    status = Status::FromErrno(errno);
    return nullptr;
  }
  return text;
}

TextStream::~TextStream() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (fd_ >= 0) ::close(fd_);
}

ssize_t TextStream::Read(void* cookie, char* buffer, size_t size) {
  auto* text = static_cast<TextStream*>(cookie);
  const ssize_t got = text->ReadChunk(buffer, size);
  if (got < 0) {
    text->failed_ = true;
    return -1;
  }
  text->position_ += got;
  if (got == 0) text->reached_end_ = true;
  if (std::memchr(buffer, '\0', static_cast<std::size_t>(got)) != nullptr) text->saw_nul_ = true;
  return got;
}

ssize_t TextStream::ReadChunk(char* buffer, size_t size) {
  if (virtual_file_ != nullptr) {
    VsiReadOnlyFile& file = *virtual_file_;
    const std::size_t got = file.Seek(position_) ? file.Read(buffer, size) : 0;
    if (file.failed() || (got == 0 && position_ < size_)) {
      read_failure_ = file.failed() ? file.failure() : Status::Fail(Reason::kSystem, EIO);
      return -1;
    }
    return static_cast<ssize_t>(got);
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, size, position_);
    if (got >= 0) return got;
    if (errno != EINTR) {
      read_failure_ = Status::Fail(Reason::kSystem, errno);
      return -1;
    }
  }
}

Status TextStream::EndStatus() const {
  if (failed_) return read_failure_;
  if (saw_nul_ || !reached_end_) return Status::Fail(Reason::kNotText);
  return Status::Ok();
}

int TextStream::Seek(void* cookie, off64_t* offset, int whence) {
  auto* text = static_cast<TextStream*>(cookie);
  off64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = text->position_;
      break;
    case SEEK_END:
      base = text->size_;
      break;
    default:
      return -1;
  }
  if (*offset < -base) return -1;
  // A seek back (CPLReadLine's after a lone carriage return) leaves text to
  // read again before the end counts as reached.
  if (base + *offset != text->position_) text->reached_end_ = false;
  text->position_ = base + *offset;
  *offset = text->position_;
  return 0;
}

}  // namespace varnholt
