// What the faces say when a file is refused as a spectral library.

#include <string>

#include "header/envi_codes.h"
#include "header/locator.h"
#include "spectral/data_layout.h"
#include "spectral/library_file.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

// Only 1 takes the singular; 0 would read "0 bands".
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// LibraryRefusalText calls this only when the data size is known, so the fallback of 0 does not
// reach its message.
std::string ShortDataText(const SpectralLibraryFile& library, const std::string& path) {
  return path + " holds " + std::to_string(library.data_size().value_or(0)) +
         " bytes; its header describes " + DescribedSize(AsCube(library.layout()), true);
}

// The tests run in order and the first match names the cause. The interleave text at the end is
// what remains, given without a test of its own, so a new cause of kUnsupportedData needs its own
// branch before it.
std::string UnsupportedText(const SpectralLibraryFile& library, const std::string& path) {
  const ST_ImageHeaderInfo& info = library.info();
  if (SampleWidth(info.data_type) == 0) {
    return path + " holds samples of data type " + std::to_string(info.data_type) +
           ", which the library does not convert (it converts " + DataTypeCodes(true) + ")";
  }
  if (info.samples < 0 || info.lines < 0) {
    return "the header of " + path + " gives negative sizes (samples " +
           std::to_string(info.samples) + ", lines " + std::to_string(info.lines) + ")";
  }
  if (library.header_offset() < 0) {
    return "the header of " + path + " gives a negative header offset (" +
           std::to_string(library.header_offset()) + ")";
  }
  return "the header of " + path + " gives interleave '" + library.Decoded(info.interleave) +
         "'; it must be " + InterleaveChoices();
}

}  // namespace

// Picks the text by `status.reason` and fills it from what `library` holds. An empty string means
// there is no specific text, either because the reason has no case or because the facts its case
// needs are absent.
std::string LibraryRefusalText(const SpectralLibraryFile& library, const Status& status,
                               const std::string& path) {
  const ST_ImageHeaderInfo& info = library.info();
  switch (status.reason) {
    case Reason::kIsHeader:
      return path + " is a header; pass the data file whose header it is";
    case Reason::kNotEnvi:
      return library.header_path() + " is not an ENVI header: its first line is not 'ENVI'";
    case Reason::kNotText:
      return library.header_path() + " is not an ENVI header: it is not text (a NUL byte)";
    case Reason::kNotLibrary: {
      const std::string type = library.Decoded(info.file_type);
      // With 3 bands and no file type, the part after the path reads "is an image of 3 bands (its
      // header gives no file type), not a spectral library". A band count of 0 or less is left
      // out.
      return path + " is an image" +
             (info.bands > 0 ? " of " + Count(info.bands, "band", "bands") : std::string()) +
             (type.empty() ? std::string(" (its header gives no file type)")
                           : " (file type '" + type + "')") +
             ", not a spectral library";
    }
    case Reason::kUnsupportedData:
      return UnsupportedText(library, path);
    case Reason::kShortData:
      // Without a known size the result stays empty, rather than claiming that the file holds 0
      // bytes.
      if (library.data_size()) return ShortDataText(library, path);
      break;
    case Reason::kNoDataFile:
      // A header's own path, with no data file beside it.
      if (library.located().status.ok() && library.header_path() == path) {
        return "no data file beside the header " + library.header_path();
      }
      // Also reached when no header was located or `path` is not the header itself; the text above
      // would then be wrong.
      break;
    default:
      break;
  }
  return {};
}

}  // namespace varnholt
