/*
 * Starts a header record with a scale factor of 1 and zero classes, and copies info on assignment.
 */
#include "varnholt/image_header_info.h"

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
