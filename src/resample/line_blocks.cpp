/*
 * Resamples an image in blocks of lines shared out among worker threads. Each worker claims the
 * next block number, reads that block through its own file handle, weighs it into doubles, encodes
 * them and writes the bytes at the block's fixed place in the output. Reading and computing run in
 * parallel on private buffers, while writing, progress and the outcome go through one mutex. The
 * first failure is the one reported, and it makes the other workers stop at their next check.
 */
#include "resample/line_blocks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/read_only_file.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

// What every worker's buffers may hold together: the image's size does not
// matter, the number of workers divides it.
constexpr std::size_t kBuffersBytes = std::size_t{24} << 20;
// Up to six workers this cap decides (24 / 6 = 4 MiB); beyond that each gets an equal share, such
// as 3 MiB for eight.
constexpr std::size_t kMaxBlockBytes = std::size_t{4} << 20;

bool HostIsLittleEndian() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// The state the workers share: the next block to take, the output file
// (under the mutex) and the outcome.
struct Shared {
  // Atomic, so claiming a block needs no lock; it may run past the last block, since each worker
  // leaves on a number that is too high.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::uint64_t lines_done = 0;
  bool failed = false;
  LineBlockResult result;
};

// One worker per thread, its buffers reused from block to block. It keeps references to the job,
// the output and the shared state, which must outlive it.
class Worker {
 public:
  Worker(const LineBlockJob& job, std::size_t block_lines, AtomicFile& out, Shared& shared)
      : job_(job), layout_(job.layout), block_lines_(block_lines), out_(out), shared_(shared) {}

  void Run() {
    if (const Status opened = file_.Open(job_.input.c_str()); !opened) {
      Fail(opened, true);
      return;
    }
    const auto lines = static_cast<std::size_t>(layout_.lines);
    // Rounded up: 10 lines in blocks of 4 make 3 blocks, the last with 2 lines.
    const std::size_t blocks = (lines + block_lines_ - 1) / block_lines_;
    for (;;) {
      const std::size_t block = shared_.next.fetch_add(1);
      if (block >= blocks) return;
      {
        const std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.failed) return;
      }
      const std::size_t first = block * block_lines_;
      const std::size_t count = std::min(block_lines_, lines - first);
      if (!Read(first, count)) return;
      Resample(count);
      const std::uint64_t missing = Encode(count);
      if (!Write(first, count, missing)) return;
    }
  }

 private:
  // Takes the mutex itself, so it must not be called with the mutex held. Later failures are
  // dropped, which keeps status and read_failed from the same event.
  void Fail(const Status& status, bool reading) {
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    if (!shared_.failed) {
      shared_.failed = true;
      shared_.result.status = status;
      shared_.result.read_failed = reading;
    }
  }

  bool ReadSpan(std::uint64_t first_sample, std::uint64_t count, unsigned char* to) {
    const std::optional<ByteSpan> span = SampleSpan(layout_, first_sample, count);
    if (!span || !file_.Seek(static_cast<std::int64_t>(span->offset)) ||
        file_.Read(to, span->bytes) != span->bytes) {
      // If the file reports no error of its own, the block is still incomplete; kShortData keeps
      // the failure from carrying an OK status.
      const Status why = file_.ShortReadStatus();
      Fail(why.ok() ? Status::Fail(Reason::kShortData) : why, true);
      return false;
    }
    return true;
  }

  // Lines [first, first + count) as stored: bil and bip line after line,
  // bsq band after band (each band's lines together).
  bool Read(std::size_t first, std::size_t count) {
    const auto samples = static_cast<std::uint64_t>(layout_.samples);
    const auto bands = static_cast<std::uint64_t>(layout_.bands);
    const auto width = static_cast<std::size_t>(layout_.width);
    raw_.resize(static_cast<std::size_t>(count * samples * bands) * width);
    if (layout_.interleave == Interleave::kBsq) {
      const std::uint64_t plane = samples * static_cast<std::uint64_t>(layout_.lines);
      const std::uint64_t part = samples * count;
      for (std::uint64_t b = 0; b < bands; ++b) {
        if (!ReadSpan(b * plane + first * samples, part,
                      raw_.data() + static_cast<std::size_t>(b * part) * width)) {
          return false;
        }
      }
      return true;
    }
    // In bil and bip a run of whole lines is contiguous over all bands, so one read does.
    return ReadSpan(first * samples * bands, count * samples * bands, raw_.data());
  }

  void Resample(std::size_t count) {
    const std::size_t samples = static_cast<std::size_t>(layout_.samples);
    const std::size_t m = job_.matrix->TargetCount();
    values_.resize(count * samples * m);
    // Only samples in the other byte order pay for a conversion pass; native ones are read in
    // place from raw_.
    const bool native = (layout_.byte_order == 0) == HostIsLittleEndian();
    if (!native) {
      converted_.resize(raw_.size() / static_cast<std::size_t>(layout_.width));
      ConvertSamples(raw_.data(), layout_.data_type, layout_.byte_order, converted_.size(),
                     converted_.data());
      ResampleAs(converted_.data(), count);
      return;
    }
    switch (layout_.data_type) {
      case 1:
        return ResampleAs(reinterpret_cast<const std::uint8_t*>(raw_.data()), count);
      case 2:
        return ResampleAs(reinterpret_cast<const std::int16_t*>(raw_.data()), count);
      case 3:
        return ResampleAs(reinterpret_cast<const std::int32_t*>(raw_.data()), count);
      case 4:
        return ResampleAs(reinterpret_cast<const float*>(raw_.data()), count);
      case 5:
        return ResampleAs(reinterpret_cast<const double*>(raw_.data()), count);
      case 12:
        return ResampleAs(reinterpret_cast<const std::uint16_t*>(raw_.data()), count);
      case 13:
        return ResampleAs(reinterpret_cast<const std::uint32_t*>(raw_.data()), count);
      case 14:
        return ResampleAs(reinterpret_cast<const std::int64_t*>(raw_.data()), count);
      // Any code not listed above is read as 64-bit unsigned, so the layout's type and width must
      // agree before this point.
      default:
        return ResampleAs(reinterpret_cast<const std::uint64_t*>(raw_.data()), count);
    }
  }

  // Each line into values_, laid out as the output stores the block: bip
  // [line][sample][band], bil [line][band][sample], bsq [band][line][sample].
  template <typename T>
  void ResampleAs(const T* in, std::size_t count) {
    const ResampleMatrix& matrix = *job_.matrix;
    const std::size_t samples = static_cast<std::size_t>(layout_.samples);
    const std::size_t bands = matrix.SourceCount();
    const std::size_t m = matrix.TargetCount();
    for (std::size_t y = 0; y < count; ++y) {
      double* out = values_.data();
      std::size_t band_stride = 1;
      std::size_t spectrum_stride = 1;
      switch (job_.out_interleave) {
        case Interleave::kBip:
          out += y * samples * m;
          spectrum_stride = m;
          break;
        case Interleave::kBil:
          out += y * m * samples;
          band_stride = samples;
          break;
        default:
          out += y * samples;
          band_stride = count * samples;
          break;
      }
      switch (layout_.interleave) {
        case Interleave::kBip:
          matrix.ApplyPixelMajor(in + y * samples * bands, samples, out, band_stride,
                                 spectrum_stride, job_.missing);
          break;
        case Interleave::kBil:
          matrix.ApplyBandMajor(in + y * bands * samples, samples, samples, out, band_stride,
                                spectrum_stride, job_.missing);
          break;
        default:
          matrix.ApplyBandMajor(in + y * samples, count * samples, samples, out, band_stride,
                                spectrum_stride, job_.missing);
          break;
      }
    }
  }

  std::uint64_t Encode(std::size_t count) {
    (void)count;
    std::uint64_t missing = 0;
    // NaN is the matrix's mark for a missing value. The count is of band values, not pixels: one
    // pixel can add several. values_ holds exactly this block, as Resample sized it, so its size
    // serves here in place of the line count.
    for (double& v : values_) {
      if (std::isnan(v)) {
        v = job_.ignore_value;
        ++missing;
      }
    }
    encoded_.resize(values_.size() * static_cast<std::size_t>(SampleWidth(job_.out_data_type)));
    EncodeSamples(values_.data(), values_.size(), job_.out_data_type, 0, encoded_.data());
    return missing;
  }

  // Each block at its place in the file, in whatever order blocks finish:
  // no worker waits for another's block.
  bool Write(std::size_t first, std::size_t count, std::uint64_t missing) {
    const std::lock_guard<std::mutex> lock(shared_.mutex);
    // Another worker may have failed while this block was being computed.
    if (shared_.failed) return false;
    const std::string_view bytes(reinterpret_cast<const char*>(encoded_.data()), encoded_.size());
    const std::uint64_t width = static_cast<std::uint64_t>(SampleWidth(job_.out_data_type));
    const auto samples = static_cast<std::uint64_t>(layout_.samples);
    const std::uint64_t m = job_.matrix->TargetCount();
    if (job_.out_interleave == Interleave::kBsq) {
      // Each output band's part of the block in its plane.
      const std::size_t part = static_cast<std::size_t>(count * samples * width);
      const std::uint64_t plane = static_cast<std::uint64_t>(layout_.lines) * samples * width;
      for (std::uint64_t b = 0; b < m; ++b) {
        out_.WriteAt(b * plane + first * samples * width,
                     bytes.substr(static_cast<std::size_t>(b) * part, part));
      }
    } else {
      out_.WriteAt(first * samples * m * width, bytes);
    }
    // Recorded directly because Fail would lock the mutex this thread already holds. read_failed
    // stays false, which marks the failure as the output's.
    if (!out_.status()) {
      shared_.failed = true;
      shared_.result.status = out_.status();
      return false;
    }
    // Counted only once the block is written. The callback runs under the mutex, so its line
    // counts rise steadily and calls never overlap, but a slow one holds up the other workers.
    shared_.result.missing_values += missing;
    shared_.lines_done += count;
    if (job_.progress) {
      job_.progress(shared_.lines_done, static_cast<std::uint64_t>(layout_.lines));
    }
    return true;
  }

  const LineBlockJob& job_;
  const CubeLayout& layout_;
  std::size_t block_lines_;
  AtomicFile& out_;
  Shared& shared_;
  // A handle per worker, because Seek followed by Read depends on a file position that no other
  // thread may move in between.
  ReadOnlyFile file_;
  std::vector<unsigned char> raw_;
  std::vector<double> converted_;
  std::vector<double> values_;
  std::vector<unsigned char> encoded_;
};

}  // namespace

LineBlockResult ResampleLineBlocks(const LineBlockJob& job, AtomicFile& out) {
  const auto lines = static_cast<std::size_t>(job.layout.lines);
  // Zero threads become one, and there are never more workers than lines, except the single one
  // for an image without lines.
  const unsigned threads = static_cast<unsigned>(
      std::clamp<std::size_t>(job.threads, 1, std::max<std::size_t>(lines, 1)));
  // A block's bytes in every form a worker holds: stored input, doubles
  // out (and doubles in, converted from another byte order), encoded out.
  const std::size_t samples = static_cast<std::size_t>(job.layout.samples);
  // 1000 samples, 50 bands of width 2 and 5 target bands take 1000 * (50 * 10 + 5 * 16) = 580000
  // bytes a line, so a 4 MiB budget gives blocks of 7 lines. The 8 is the widest encoded output
  // sample.
  const std::size_t line_bytes =
      samples * (static_cast<std::size_t>(job.layout.bands) *
                     (static_cast<std::size_t>(job.layout.width) + sizeof(double)) +
                 job.matrix->TargetCount() * (sizeof(double) + 8));
  const std::size_t budget = std::min(kMaxBlockBytes, kBuffersBytes / threads);
  // At least one line, even when that line alone exceeds the budget.
  const std::size_t block_lines = std::clamp<std::size_t>(
      budget / std::max<std::size_t>(line_bytes, 1), 1, std::max<std::size_t>(lines, 1));
  Shared shared;
  std::vector<std::thread> pool;
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.push_back(std::make_unique<Worker>(job, block_lines, out, shared));
  }
  // The calling thread acts as worker 0, so one thread fewer is started. All are joined before the
  // result is read, as they use locals of this function.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back([&, t] { workers[t]->Run(); });
  workers[0]->Run();
  for (std::thread& thread : pool) thread.join();
  return shared.result;
}

}  // namespace varnholt
