/*
 * Loads the two sides of a resampling from files: LoadTarget picks a reader by requested kind and
 * extension, LoadSource reads a header and an optional FWHM table. Both report on two channels: a
 * failed Status is passed on from the readers, while content that cannot be used returns Ok with
 * the reason in `problem`. A caller must therefore check both.
 */
#include "resample/target_source.h"

#include <cmath>

#include "platform/path.h"
#include "resample/target_table.h"

namespace varnholt {
namespace {

bool EndsWithCsv(const std::string& path) {
  return HasExtension(path, "csv");
}

}  // namespace

// `target` is assigned only at the very end, so it keeps its old value on failure.
Status LoadTarget(const TargetRequest& request, TargetBands& target, std::string& problem) {
  problem.clear();
  TargetBands loaded;
  TargetKind kind = request.kind;
  // Without a stated kind, a path that is not csv is settled by its header; a csv keeps kAny and
  // goes to the table branch.
  if (kind == TargetKind::kAny && !EndsWithCsv(request.path)) {
    BandHeader header;
    if (const Status status = ReadBandHeader(request.path, header); !status) return status;
    kind = header.IsLibrary() ? TargetKind::kSrf : TargetKind::kLike;
  }
  if (kind == TargetKind::kLike) {
    BandHeader header;
    if (const Status status = ReadBandHeader(request.path, header); !status) return status;
    if (!TargetOfHeader(header, loaded, problem)) return Status::Ok();
  } else if (kind == TargetKind::kSrf && !EndsWithCsv(request.path)) {
    if (const Status status = TargetOfLibrary(request.path, loaded, problem); !status) {
      return status;
    }
    // TargetOfLibrary reports unusable content through `problem` alone, so an Ok status is not
    // enough to go on.
    if (!problem.empty()) return Status::Ok();
  } else {
    std::string text;
    if (const Status status = ReadTableFile(request.path, text); !status) return status;
    if (!ParseTargetTable(text, request.units, loaded, problem)) return Status::Ok();
    // Compares the requested kind, so kAny accepts either form of table.
    if (request.kind == TargetKind::kBands && loaded.Tabulated()) {
      problem = "its columns are not 'wavelength,fwhm' but response functions";
      return Status::Ok();
    }
    if (request.kind == TargetKind::kSrf && !loaded.Tabulated()) {
      problem = "it gives band centres, not response functions";
      return Status::Ok();
    }
  }
  if (request.fwhm) {
    if (loaded.Tabulated()) {
      problem = "response functions have their own widths: no FWHM applies to them";
      return Status::Ok();
    }
    if (!(std::isfinite(*request.fwhm) && *request.fwhm > 0)) {
      problem = "the FWHM given is not a positive number";
      return Status::Ok();
    }
    // One width for every band, replacing widths the file gave: three centres and 10 give 10, 10,
    // 10.
    loaded.fwhm.assign(loaded.centres.size(), *request.fwhm);
  }
  target = std::move(loaded);
  return Status::Ok();
}

Status LoadSource(const std::string& path, const std::string& fwhm_path, BandHeader& header,
                  SourceBands& source, std::string& problem) {
  problem.clear();
  if (const Status status = ReadBandHeader(path, header); !status) return status;
  if (!SourceOf(header, source, problem)) return Status::Ok();
  // Runs after SourceOf because the table is parsed into the already filled `source`.
  if (!fwhm_path.empty()) {
    std::string text;
    if (const Status status = ReadTableFile(fwhm_path, text); !status) return status;
    if (!ParseSourceFwhm(text, source, problem)) return Status::Ok();
  }
  return Status::Ok();
}

}  // namespace varnholt
