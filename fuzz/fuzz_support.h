#ifndef VARNHOLT_FUZZ_FUZZ_SUPPORT_H
#define VARNHOLT_FUZZ_FUZZ_SUPPORT_H

// Helpers shared by the fuzz targets: a scratch directory that lives for the
// whole process, whole-file reads and writes, the record's invariants, and a
// check that stops the process on the first broken expectation so that
// libFuzzer saves the input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "varnholt/image_header_info.h"

namespace varnholt::fuzz {

// A fresh directory below the system's temporary directory, removed when the
// process ends normally.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(std::string_view name) const { return (dir_ / name).string(); }
  // Removes every entry of the directory.
  void Clear() const;
  // Names of the directory's entries, sorted.
  std::string Listing() const;

 private:
  std::filesystem::path dir_;
};

void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Prints `what`, and the context last set, and aborts.
[[noreturn]] void Fail(const char* file, int line, const char* what);
// Text that Fail shows along with a broken expectation, such as the file
// being checked.
void SetFailureContext(std::string context);

// What every record that the reader filled from `header` must satisfy,
// whatever the header held: texts and list items trimmed (a text of blanks
// only excepted), no line break inside any text, no comma inside any item,
// and no more list items than the header has commas and lines.
void CheckReadRecord(const ST_ImageHeaderInfo& record, std::string_view header);

// Field-by-field equality; doubles compare by their bits so that NaN equals
// itself.
bool SameRecord(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b);

}  // namespace varnholt::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::varnholt::fuzz::Fail(__FILE__, __LINE__, #condition))

#endif  // VARNHOLT_FUZZ_FUZZ_SUPPORT_H
