// What the faces say when a file is refused as an image.

#include <string>

#include "header/envi_codes.h"
#include "header/text_encoding.h"
#include "image/image_file.h"

namespace varnholt {
namespace {

// Words image.problem() with the values the header gave, taken from info(). With kNone the result
// is empty, and ImageRefusalText hands that on as it is.
std::string LayoutText(const Image& image, const std::string& path) {
  const ST_ImageHeaderInfo& info = image.info();
  switch (image.problem()) {
    case LayoutProblem::kDataType:
      return path + " holds samples of data type " + DataTypeText(info.data_type) +
             ", which the library does not convert (it converts " + DataTypeCodes(true) + ")";
    case LayoutProblem::kNegativeSize:
      return "the header of " + path + " gives negative sizes (samples " +
             std::to_string(info.samples) + ", lines " + std::to_string(info.lines) + ", bands " +
             std::to_string(info.bands) + ")";
    // The interleave is quoted as the header has it, so its text is decoded with the header's own
    // encoding before it joins the sentence.
    case LayoutProblem::kInterleave:
      return "the header of " + path + " gives interleave '" +
             DecodeHeaderText(info.interleave, image.encoding()) + "'; it must be " +
             InterleaveChoices();
    case LayoutProblem::kNegativeOffset:
      return "the header of " + path + " gives a negative header offset";
    case LayoutProblem::kNone:
      break;
  }
  return {};
}

}  // namespace

// The image must be the one whose Open returned `status`: apart from `path`, every name, size and
// header value in the sentences is read from it.
std::string ImageRefusalText(const Image& image, const Status& status, const std::string& path) {
  switch (status.reason) {
    case Reason::kIsHeader:
      return path + " is a header; pass the data file whose header it is";
    case Reason::kNotEnvi:
      return image.header_path() + " is not an ENVI header: its first line is not 'ENVI'";
    case Reason::kNotText:
      return image.header_path() + " is not an ENVI header: it is not text (a NUL byte)";
    case Reason::kIsLibrary:
      return path + " is a spectral library (file type '" +
             DecodeHeaderText(image.info().file_type, image.encoding()) + "'), not an image";
    case Reason::kUnsupportedData:
      return LayoutText(image, path);
    case Reason::kShortData:
      // The sentence needs a data file to compare with its header, so an empty data path leaves
      // the switch and gives an empty text.
      if (!image.data_path().empty()) {
        return path + " holds " + std::to_string(image.file_size()) +
               " bytes; its header describes " + DescribedSize(image.layout(), false);
      }
      break;
    case Reason::kNoDataFile:
      // A header's own path, with no data file beside it.
      if (image.located().status.ok() && image.data_path().empty()) {
        return "no data file beside the header " + image.header_path();
      }
      break;
    default:
      break;
  }
  return {};
}

}  // namespace varnholt
