#include "resample/image_resampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "header/number_forms.h"
#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/publish_together.h"
#include "platform/read_only_file.h"
#include "platform/replacement_journal.h"
#include "platform/resolve_path.h"
#include "spectral/image_layout.h"
#include "spectral/library_writer.h"
#include "spectral/missing_samples.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

constexpr std::size_t kBandGroupBytes = std::size_t{32} << 20;

std::string NumberList(const std::vector<double>& values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += i == 0 ? "\n " : ", ";
    text += GeneralForm(values[i]);
  }
  return text + "}";
}

// The input read one line at a time, every pixel's spectrum together.
class LineReader {
 public:
  LineReader(const CubeLayout& layout) : layout_(layout) {}
  Status Open(const std::string& path) {
    if (const Status opened = file_.Open(path.c_str()); !opened) return opened;
    const std::optional<std::uint64_t> end = CubeEnd(layout_);
    const std::optional<std::int64_t> size = file_.Size();
    if (!end || !size || static_cast<std::uint64_t>(*size) < *end) {
      return Status::Fail(Reason::kShortData);
    }
    return Status::Ok();
  }

  // Line `line` as samples x bands doubles, pixel after pixel.
  Status Read(std::int64_t line, std::vector<double>& pixels) {
    const auto samples = static_cast<std::size_t>(layout_.samples);
    const auto bands = static_cast<std::size_t>(layout_.bands);
    const auto width = static_cast<std::size_t>(layout_.width);
    raw_.resize(samples * bands * width);
    converted_.resize(samples * bands);
    pixels.resize(samples * bands);
    if (layout_.interleave == Interleave::kBsq) {
      for (std::size_t b = 0; b < bands; ++b) {
        const std::uint64_t first =
            (static_cast<std::uint64_t>(b) * static_cast<std::uint64_t>(layout_.lines) +
             static_cast<std::uint64_t>(line)) *
            samples;
        if (!ReadAt(first, samples, raw_.data() + b * samples * width)) {
          return Status::Fail(Reason::kShortData);
        }
      }
    } else {
      const std::uint64_t first = static_cast<std::uint64_t>(line) * samples * bands;
      if (!ReadAt(first, samples * bands, raw_.data())) return Status::Fail(Reason::kShortData);
    }
    ConvertSamples(raw_.data(), layout_.data_type, layout_.byte_order, samples * bands,
                   layout_.interleave == Interleave::kBip ? pixels.data() : converted_.data());
    if (layout_.interleave != Interleave::kBip) {
      // Band-major (bsq's planes, bil's line) to pixel-major.
      for (std::size_t b = 0; b < bands; ++b) {
        for (std::size_t x = 0; x < samples; ++x)
          pixels[x * bands + b] = converted_[b * samples + x];
      }
    }
    return Status::Ok();
  }

 private:
  bool ReadAt(std::uint64_t first, std::uint64_t count, unsigned char* out) {
    const std::optional<ByteSpan> span = SampleSpan(layout_, first, count);
    if (!span || !file_.Seek(static_cast<std::int64_t>(span->offset))) return false;
    return file_.Read(out, span->bytes) == span->bytes;
  }

  CubeLayout layout_;
  ReadOnlyFile file_;
  std::vector<unsigned char> raw_;
  std::vector<double> converted_;
};

// Applies the matrix to `count` pixels over up to `threads` threads.
void ApplyParallel(const ResampleMatrix& matrix, const double* in, std::size_t count, double* out,
                   const MissingSamples& missing, unsigned threads) {
  const std::size_t n = matrix.SourceCount();
  const std::size_t m = matrix.TargetCount();
  threads = static_cast<unsigned>(
      std::min<std::size_t>(std::max(threads, 1u), std::max<std::size_t>(count / 64, 1)));
  if (threads <= 1) {
    matrix.Apply(in, count, out, missing);
    return;
  }
  std::vector<std::thread> workers;
  const std::size_t share = (count + threads - 1) / threads;
  for (unsigned t = 0; t < threads; ++t) {
    const std::size_t begin = t * share;
    const std::size_t end = std::min(count, begin + share);
    if (begin >= end) break;
    workers.emplace_back(
        [&, begin, end] { matrix.Apply(in + begin * n, end - begin, out + begin * m, missing); });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

ImageResampleResult ResampleImage(const std::string& input, const BandHeader& header,
                                  const ResampleMatrix& matrix, const std::string& output,
                                  const ImageResampleOptions& options) {
  ImageResampleResult result;
  auto refuse = [&](const std::string& problem) {
    result.status = Status::Fail(Reason::kBadRequest);
    result.problem = problem;
    return result;
  };
  const ST_ImageHeaderInfo& info = header.info;
  CubeLayout in;
  switch (ImageLayoutOf(info, header.header_offset, in)) {
    case LayoutProblem::kNone:
      break;
    case LayoutProblem::kDataType:
      return refuse("its data type " + std::to_string(info.data_type) +
                    " is not one the library converts (" + DataTypeCodes(true) + ")");
    case LayoutProblem::kInterleave:
      return refuse("its interleave '" + info.interleave + "' is not " + InterleaveChoices());
    case LayoutProblem::kNegativeSize:
    case LayoutProblem::kNegativeOffset:
      return refuse("its header gives no samples or lines, or a negative header offset");
  }
  if (in.samples <= 0 || in.lines <= 0 || header.header_offset < 0) {
    return refuse("its header gives no samples or lines, or a negative header offset");
  }
  if (static_cast<std::size_t>(in.bands) != matrix.SourceCount()) {
    return refuse("its bands do not match the resampling's source");
  }
  if (options.data_type != 4 && options.data_type != 5) return refuse("data type must be 4 or 5");
  if (output == LibraryHeaderPath(output)) return refuse("the output would be its own header");

  LineReader reader(in);
  if (const Status opened = reader.Open(input); !opened) {
    result.status = opened;
    result.path = input;
    return result;
  }
  const Interleave out_interleave = options.interleave.value_or(in.interleave);
  const ExistingFile existing = options.force ? ExistingFile::kReplace : ExistingFile::kRefuse;
  const std::string header_path = LibraryHeaderPath(output);
  auto fail = [&](const Status& status, const std::string& path) {
    result.status = status;
    result.path = path;
    return result;
  };
  // The data file and its header replace an old image together, under a
  // journal as a library's files do: a kill or a failed rename never leaves
  // new data beside the old header.
  ResolvedPath data_target, header_target;
  if (Status status = ResolvePathForWriting(output, data_target); !status)
    return fail(status, output);
  if (Status status = ResolvePathForWriting(header_path, header_target); !status)
    return fail(status, header_path);
  const std::string directory(SplitPath(data_target.path).directory);
  const std::string key(SplitPath(data_target.path).name);
  if (SplitPath(header_target.path).directory != directory)
    return fail(Status::Fail(Reason::kSplitLibrary), header_path);
  Resolution resolution = Resolution::kNone;
  if (Status status = ResolveJournal(directory, key, resolution); !status)
    return fail(status, output);
  ReplacementJournal journal;
  if (Status status = journal.Begin(directory, key, resolution); !status)
    return fail(status, output);
  Status status;
  std::unique_ptr<AtomicFile> data =
      AtomicFile::Create(data_target.path, existing, status, journal.TemporaryPath(0));
  if (!data) return fail(status, output);
  std::unique_ptr<AtomicFile> text =
      AtomicFile::Create(header_target.path, existing, status, journal.TemporaryPath(1));
  if (!text) return fail(status, header_path);

  const auto samples = static_cast<std::size_t>(in.samples);
  const std::size_t n = matrix.SourceCount();
  const std::size_t m = matrix.TargetCount();
  const auto width = static_cast<std::size_t>(SampleWidth(options.data_type));
  const MissingSamples missing(header.data_ignore_value, info.data_type);
  std::vector<double> pixels(samples * n);
  std::vector<double> resampled(samples * m);
  std::vector<double> ordered(samples * m);
  std::vector<unsigned char> encoded(samples * m * width);

  auto resample_line = [&](std::int64_t line) -> bool {
    if (const Status read = reader.Read(line, pixels); !read) {
      result.status = read;
      result.path = input;
      return false;
    }
    ApplyParallel(matrix, pixels.data(), samples, resampled.data(), missing, options.threads);
    for (double& v : resampled) {
      if (std::isnan(v)) {
        v = options.ignore_value;
        ++result.missing_values;
      }
    }
    return true;
  };

  const auto lines_total = static_cast<std::uint64_t>(in.lines);
  auto report = [&](std::uint64_t done, std::uint64_t total) {
    if (options.progress) options.progress(done, total);
  };
  if (out_interleave != Interleave::kBsq) {
    for (std::int64_t line = 0; line < in.lines; ++line) {
      if (!resample_line(line)) return result;
      report(static_cast<std::uint64_t>(line) + 1, lines_total);
      const double* values = resampled.data();
      if (out_interleave == Interleave::kBil) {
        for (std::size_t b = 0; b < m; ++b) {
          for (std::size_t x = 0; x < samples; ++x) ordered[b * samples + x] = resampled[x * m + b];
        }
        values = ordered.data();
      }
      EncodeSamples(values, samples * m, options.data_type, 0, encoded.data());
      data->Write({reinterpret_cast<const char*>(encoded.data()), encoded.size()});
    }
  } else {
    // Whole output bands, as many as fit the group's bytes, one pass each.
    const std::size_t plane = samples * static_cast<std::size_t>(in.lines);
    const std::size_t group = std::max<std::size_t>(1, kBandGroupBytes / (plane * sizeof(double)));
    std::vector<double> planes;
    const std::uint64_t passes = (m + group - 1) / group;
    for (std::size_t first = 0; first < m; first += group) {
      const std::size_t count = std::min(group, m - first);
      planes.assign(count * plane, 0.0);
      const std::uint64_t missing_before = result.missing_values;
      for (std::int64_t line = 0; line < in.lines; ++line) {
        if (!resample_line(line)) return result;
        report(first / group * lines_total + static_cast<std::uint64_t>(line) + 1,
               passes * lines_total);
        for (std::size_t b = 0; b < count; ++b) {
          for (std::size_t x = 0; x < samples; ++x) {
            planes[b * plane + static_cast<std::size_t>(line) * samples + x] =
                resampled[x * m + first + b];
          }
        }
      }
      // Each pass resamples every band; count the missing of its own only.
      std::uint64_t own = 0;
      for (double v : planes) own += v == options.ignore_value ? 1 : 0;
      result.missing_values = missing_before + own;
      encoded.resize(plane * width);
      for (std::size_t b = 0; b < count; ++b) {
        EncodeSamples(planes.data() + b * plane, plane, options.data_type, 0, encoded.data());
        data->Write({reinterpret_cast<const char*>(encoded.data()), encoded.size()});
      }
    }
  }

  std::string from = input;
  for (char& c : from) {
    if (c == '}' || c == '\n' || c == '\r') c = '_';
  }
  std::string lines = "ENVI\ndescription = {\n  resampled by varnholt from " + from + "}\n";
  lines += "samples = " + std::to_string(in.samples) + "\n";
  lines += "lines = " + std::to_string(in.lines) + "\n";
  lines += "bands = " + std::to_string(m) + "\n";
  lines += "header offset = 0\nfile type = ENVI Standard\n";
  lines += "data type = " + std::to_string(options.data_type) + "\n";
  lines += "interleave = " + std::string(InterleaveName(out_interleave)) + "\n";
  lines += "byte order = 0\n";
  for (const std::string& entry : header.carried_entries) lines += entry;
  const char* units = UnitName(matrix.TargetUnit());
  if (*units != '\0') lines += std::string("wavelength units = ") + units + "\n";
  lines += "wavelength = " + NumberList(matrix.Centres()) + "\n";
  lines += "fwhm = " + NumberList(matrix.Fwhm()) + "\n";
  if (result.missing_values > 0 || header.data_ignore_value) {
    lines += "data ignore value = " + GeneralForm(options.ignore_value) + "\n";
  }
  text->Write(lines);
  if (!data->Prepare() || !text->Prepare()) {
    result.status = !data->status() ? data->status() : text->status();
    result.path = !data->status() ? output : header_path;
    return result;
  }
  const TogetherResult published = PublishTogether(journal, {data.get(), text.get()}, {}, true);
  if (!published.status)
    return fail(published.status, published.failed == 0 ? output : header_path);
  return result;
}

}  // namespace varnholt
