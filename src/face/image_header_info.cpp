// The members of CImageHeaderInfo: each one is a thin call into the header
// modules, which hold every rule.
#include "varnholt/image_header_info.h"

#include <cpl_conv.h>

#include "header/header_text.h"
#include "header/line_composer.h"
#include "header/reader.h"
#include "header/writer.h"
#include "platform/quiet_gdal.h"

CImageHeaderInfo::CImageHeaderInfo() {
  info.reflectance_scale_factor = 1.0;
  info.classes = 0;
}

CImageHeaderInfo::CImageHeaderInfo(const CImageHeaderInfo& other) = default;

CImageHeaderInfo& CImageHeaderInfo::operator=(const CImageHeaderInfo& other) {
  if (this != &other) info = other.info;
  return *this;
}

CImageHeaderInfo::~CImageHeaderInfo() = default;

bool CImageHeaderInfo::ReadImageHeaderInfo(const char* path) {
  return varnholt::ReadHeader(path, info).ok();
}

bool CImageHeaderInfo::SaveENVIHeader() {
  return varnholt::SaveHeader(*this, varnholt::FileSync::kSync).ok();
}

bool CImageHeaderInfo::ReadToSingleInfoEnd(std::string line, FILE* stream) {
  // An entry without "{" is complete on its own line. One with a "{" reads
  // on a line, even when its "}" stands on the same line: the member's
  // contract, kept for the callers that walk a header with it.
  if (varnholt::IsOpeningLine(line) && !varnholt::HasOpeningBrace(line)) return true;
  if (stream == nullptr) return true;
  varnholt::QuietGdalErrors quiet;
  const char* next = CPLReadLine(stream);
  const bool complete = next == nullptr || varnholt::ClosesBraceValue(next);
  CPLReadLine(nullptr);  // frees GDAL's line buffer, as every call of the library does
  return complete;
}

bool CImageHeaderInfo::ImageInfoFindMore(std::string key, std::vector<std::string>& keys) {
  return varnholt::KeyListLacks(key, keys);
}

void CImageHeaderInfo::AddMoreInfo(ST_ImageHeaderInfo record, std::vector<std::string>& lines,
                                   std::vector<std::string> keys) {
  varnholt::ComposeSupplementaryLines(record, keys, lines);
}
