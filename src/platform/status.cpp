/*
 * Sorts errno values into reasons and turns reasons into text for people. FromErrno keeps the
 * errno beside the reason it picks, and StatusText later joins the fixed phrase of the one with
 * the system's text for the other, so the broad classes lose no detail.
 */
#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace varnholt {

Status Status::FromErrno(int errno_value) {
  switch (errno_value) {
    case EACCES:
    case EPERM:
    // A read-only file system counts as a permission failure, but the errno kept with it still
    // tells the two apart in StatusText.
    case EROFS:
      return Fail(Reason::kPermission, errno_value);
    case EISDIR:
      return Fail(Reason::kIsDirectory, errno_value);
    // ENOENT lands here as well, so a caller to whom a missing file means something of its own
    // must test for it before calling, as ResolvePathForWriting does.
    default:
      return Fail(Reason::kSystem, errno_value);
  }
}

// Returns string literals, which live as long as the program and must not be freed. The phrases
// start in lower case and have no final period because StatusText may append to them. The switch
// has no default, so a compiler that warns about unhandled enumerators can point out a new Reason
// without a phrase.
const char* ReasonText(Reason reason) {
  switch (reason) {
    case Reason::kOk:
      return "success";
    case Reason::kBadRequest:
      return "request refused";
    case Reason::kNoDataFile:
      return "no such file";
    case Reason::kNoHeader:
      return "no header found";
    case Reason::kIsDirectory:
      return "is a directory";
    case Reason::kNotRegularFile:
      return "not a regular file";
    case Reason::kNotText:
      return "not a text file (NUL byte or unreadable line)";
    case Reason::kNotEnvi:
      return "not an ENVI header (first line does not begin with ENVI)";
    case Reason::kTooLarge:
      return "too large to be an ENVI header";
    case Reason::kNotLibrary:
      return "not a spectral library (the header's file type is not ENVI Spectral Library)";
    case Reason::kIsLibrary:
      return "a spectral library, not an image (read it as a spectral library)";
    case Reason::kIsHeader:
      return "a header, not a data file (pass the data file whose header it is)";
    case Reason::kPermission:
      return "permission denied";
    case Reason::kOwnerWouldChange:
      return "the replacement could not keep the file's owner, group or mode";
    case Reason::kHardLinked:
      return "the file has more than one hard link";
    case Reason::kAttributesLost:
      return "extended attributes or ACLs could not be carried over";
    case Reason::kChangedMeanwhile:
      return "the file was changed by someone else meanwhile";
    case Reason::kOverwritten:
      return "another writer replaced the object right after this write, so the change is not in "
             "it";
    case Reason::kBusy:
      return "another writer holds the file";
    case Reason::kAlreadyExists:
      return "the file exists already";
    case Reason::kNoSuchSpectrum:
      return "no such spectrum";
    case Reason::kOutsideImage:
      return "outside the image";
    case Reason::kShortData:
      return "the data file is too short";
    case Reason::kUnsupportedData:
      return "a data type, size or offset the library does not read";
    case Reason::kSizeMismatch:
      return "the buffer size does not match the spectrum";
    case Reason::kChangesMeaning:
      return "the rewrite would change what the values mean";
    case Reason::kUnsupportedPath:
      return "not supported on this file system";
    case Reason::kUntrustedLink:
      return "a symbolic link of another user in a sticky directory that anyone may write "
             "(not followed)";
    case Reason::kSplitLibrary:
      return "the data file and the header resolve to different directories";
    case Reason::kInterrupted:
      return "an interrupted replacement of the library could not be resolved";
    case Reason::kNetwork:
      return "network failure: the server could not be reached or broke off the transfer";
    case Reason::kNoByteRanges:
      return "the server does not serve byte ranges (it sends only whole files), and part of the "
             "file was needed";
    case Reason::kUnknownFormat:
      return "not a spectrum file of a known format (USGS, ECOSTRESS, SVC, PSR)";
    case Reason::kMalformedSpectrum:
      return "a spectrum file that breaks the rules of its format";
    case Reason::kNoAxis:
      return "no common wavelength axis";
    case Reason::kNoReader:
      return "no process reads the pipe";
    // Says little by itself; the errno carries the detail. A path with too many links, failed with
    // ELOOP, reads "system error: " followed by the system's text for ELOOP.
    case Reason::kSystem:
      return "system error";
  }
  // Reached only by a value that no case names, such as an integer cast to Reason.
  return "unknown reason";
}

std::string StatusText(const Status& status) {
  std::string text = ReasonText(status.reason);
  // Zero means that no errno was recorded, so the phrase stands alone, as for kUntrustedLink from
  // ResolvePathForWriting.
  if (status.system_error != 0) {
    text += ": ";
    // Copied into `text` at once, because a later strerror call may overwrite the buffer it
    // returned.
    text += std::strerror(status.system_error);
  }
  return text;
}

}  // namespace varnholt
