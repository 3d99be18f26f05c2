#ifndef VARNHOLT_SRC_PLATFORM_STATUS_H
#define VARNHOLT_SRC_PLATFORM_STATUS_H

#include <cstdint>
#include <string>

namespace varnholt {

// Why an internal operation failed. The core decides the reason once, where
// the failure happens; the faces (the command, the Python module) turn it
// into their own message or exception and never guess it again.
enum class Reason : std::uint8_t {
  kOk,
  kBadRequest,         // arguments refused before any file was touched
  kNoDataFile,         // the data file does not exist
  kNoHeader,           // no header beside the data file
  kIsDirectory,        // a directory where a file was expected
  kNotRegularFile,     // a FIFO, socket or device where a file was expected
  kNotText,            // a NUL byte, or a line the line reader cannot give back
  kNotEnvi,            // the first line does not begin with "ENVI"
  kTooLarge,           // a header far larger than any header is (a data file, most likely)
  kNotLibrary,         // an ENVI header, but not a spectral library's (an image)
  kIsLibrary,          // a spectral library where an image was expected
  kIsHeader,           // a header given where the data file it describes was expected
  kPermission,         // the caller may not read or write the file
  kOwnerWouldChange,   // the replacement could not keep the owner, group or mode
  kHardLinked,         // the file has more than one name
  kAttributesLost,     // extended attributes or ACLs could not be carried over
  kChangedMeanwhile,   // the file changed between its read and its replacement
  kOverwritten,        // written, then replaced by another writer before it was read back
  kBusy,               // another writer held the file's lock for too long
  kAlreadyExists,      // a new file was asked for and the path names one already
  kNoSuchSpectrum,     // index out of range, or no spectrum of that name
  kOutsideImage,       // a pixel, line, band or window beyond an image's sizes
  kShortData,          // the data file holds the request only in part
  kUnsupportedData,    // a data type, size or offset the library does not read
  kSizeMismatch,       // the caller's buffer does not fit the request
  kUnsupportedPath,    // a file system that cannot do what was asked
  kUntrustedLink,      // another user's symbolic link in a sticky world-writable directory
  kSplitLibrary,       // a library's data file and header lie in different directories
  kInterrupted,        // an interrupted replacement of several files awaits its resolution
  kChangesMeaning,     // a rewrite would change what the file's values mean
  kNetwork,            // a server could not be reached or broke off a transfer
  kNoByteRanges,       // a server sends only whole files, and part of one was needed
  kUnknownFormat,      // a file of none of the formats the importer reads
  kMalformedSpectrum,  // a spectrum file of a known format that breaks its rules
  kNoAxis,             // no wavelengths for a spectrum, or spectra on different axes
  kNoReader,          // a pipe written to has no reader
  kSystem,             // any other failure of the system; see system_error
};

// The outcome of an internal operation: a reason and, where the system gave
// one, its errno.
struct Status {
  Reason reason = Reason::kOk;
  int system_error = 0;

  static Status Ok() { return {}; }
  static Status Fail(Reason why, int errno_value = 0) { return {why, errno_value}; }
  // A failed system call classified by its errno: EACCES, EPERM and EROFS
  // give kPermission, EISDIR kIsDirectory, anything else kSystem (the caller
  // decides what a missing file means where it matters).
  static Status FromErrno(int errno_value);

  bool ok() const { return reason == Reason::kOk; }
  explicit operator bool() const { return ok(); }
};

// A short phrase for the reason, in the style of strerror ("not an ENVI
// header"); with a system error, the system's own text is added by
// StatusText.
const char* ReasonText(Reason reason);
// ReasonText, followed by ": " and strerror for a failure that carries one.
std::string StatusText(const Status& status);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_STATUS_H
