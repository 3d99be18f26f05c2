#ifndef VARNHOLT_SRC_HEADER_WRITER_H
#define VARNHOLT_SRC_HEADER_WRITER_H

#include "platform/atomic_file.h"
#include "platform/status.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// CImageHeaderInfo::SaveENVIHeader with the reason of a failure and a choice
// of whether the new header is synced to the disk before it replaces the old
// one; the member always syncs. The benchmarks use kSkip to tell the cost of
// the sync from the rest.
//
// Only an ENVI header (IsEnviHeaderFirstLine) that is text throughout and
// was read to its end is rewritten; otherwise the result is kNotEnvi or
// kNotText and nothing is written.
Status SaveHeader(CImageHeaderInfo& header, FileSync sync);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_WRITER_H
