// varnholt._Resampler: the core's resampling matrix, built from arrays or
// from target files, applied to arrays whose last axis is the source bands.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "binding.h"
#include "header/envi_codes.h"
#include "resample/image_resampler.h"
#include "resample/resample_matrix.h"
#include "resample/target_source.h"
#include "spectral/missing_samples.h"

namespace varnholt::python {
namespace {

// Takes whatever numpy can turn into float64, such as a list or an int array. The c_style flag
// makes the values contiguous, which the copy by pointer range below needs. An empty array gives
// an empty vector.
std::vector<double> Doubles(const py::handle& values) {
  const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!array) Raise("TypeError", "expected an array of numbers");
  if (array.ndim() != 1) Raise("ValueError", "expected a one-dimensional array");
  return std::vector<double>(array.data(), array.data() + array.size());
}

// Target bands from a (centres, fwhm) pair or a file the core reads.
TargetBands TargetOf(const py::handle& target, const std::string& target_units,
                     std::optional<double> fwhm) {
  TargetBands bands;
  // Only a tuple or list is taken as a pair; everything else goes to PathArgument. A numpy array
  // of centres must therefore be wrapped as (centres, None).
  if (py::isinstance<py::tuple>(target) || py::isinstance<py::list>(target)) {
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(target);
    if (pair.size() != 2) Raise("ValueError", "target: expected (centres, fwhm)");
    bands.centres = Doubles(pair[0]);
    if (!pair[1].is_none()) bands.fwhm = Doubles(pair[1]);
    bands.units = target_units;
    // A single fwhm wins over the pair's own widths, so it must be applied after them: 3 centres
    // with fwhm=10 give {10, 10, 10}.
    if (fwhm) bands.fwhm.assign(bands.centres.size(), *fwhm);
    return bands;
  }
  // An image's header, a library or CSV of response functions, or a CSV of
  // band centres: the core tells which by the file.
  TargetRequest request;
  request.path = PathArgument(target);
  request.units = target_units;
  request.fwhm = fwhm;
  request.kind = TargetKind::kAny;
  std::string problem;
  const Status status = LoadTarget(request, bands, problem);
  // The two failures are kept apart: a bad status raises by its reason, while a file that was read
  // but refused leaves its explanation in `problem` and becomes a ValueError.
  if (!status) RaiseStatus(status, "cannot read the target", request.path);
  if (!problem.empty()) Raise("ValueError", request.path + ": " + problem);
  // The caller's units only fill a gap here; units that LoadTarget has set are kept.
  if (bands.units.empty()) bands.units = target_units;
  return bands;
}

// The source of the file `path` (a library or an image), its header's
// FWHM, bbl and data ignore value included.
void SourceOfFile(const std::string& path, const py::handle& source_fwhm, BandHeader& header,
                  SourceBands& source) {
  std::string problem;
  const std::string fwhm_path = source_fwhm.is_none() ? "" : PathArgument(source_fwhm);
  const Status status = LoadSource(path, fwhm_path, header, source, problem);
  if (!status) RaiseStatus(status, "cannot read the source", path);
  if (!problem.empty()) Raise("ValueError", path + ": " + problem);
}

// Turns the core's refusal into a ValueError, so callers get a finished matrix or an exception.
ResampleMatrix BuildMatrix(const SourceBands& source, const TargetBands& target,
                           bool use_source_fwhm) {
  ResampleOptions options;
  options.use_source_fwhm = use_source_fwhm;
  ResampleMatrix matrix;
  std::string problem;
  if (!ResampleMatrix::Build(source, target, options, matrix, problem)) {
    Raise("ValueError", problem);
  }
  return matrix;
}

// A finished matrix together with the rule for missing samples and the target names. The matrix
// comes ready-made from ForFile or is built by the second constructor; after that the methods only
// read it, so one object can serve many arrays.
class Resampler {
 public:
  Resampler(ResampleMatrix matrix, MissingSamples missing, std::vector<std::string> names)
      : matrix_(std::move(matrix)), missing_samples_(missing), names_(std::move(names)) {}

  Resampler(const py::handle& source_wavelengths, const py::handle& target,
            const py::handle& source_fwhm, const std::string& source_units,
            const std::string& target_units, std::optional<double> fwhm, bool use_source_fwhm,
            std::optional<double> ignore_value, std::int32_t data_type)
      : missing_samples_(ignore_value, data_type) {
    SourceBands source;
    source.wavelengths = Doubles(source_wavelengths);
    source.units = source_units;
    if (!source_fwhm.is_none()) {
      source.fwhm = Doubles(source_fwhm);
      // The widths from Python belong to the source bands themselves, so they sit at the source's
      // own wavelengths.
      source.fwhm_wavelengths = source.wavelengths;
    }
    const TargetBands bands = TargetOf(target, target_units, fwhm);
    matrix_ = BuildMatrix(source, bands, use_source_fwhm);
    names_ = bands.names;
  }

  // Works on arrays with any number of leading axes by treating them as a run of spectra. For 200
  // source and 5 target bands, an input of shape (10, 20, 200) holds 40000 values, so count is 200
  // and the result has shape (10, 20, 5).
  py::array Apply(const py::handle& values) const {
    // Contiguous float64 in C order puts the bands of one spectrum side by side, as the matrix
    // reads them. Other inputs are converted into a temporary copy that `array` keeps alive.
    const auto array =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!array) Raise("TypeError", "expected an array of numbers");
    const std::size_t n = matrix_.SourceCount();
    // A scalar has no last axis, so it must be refused before shape() is asked for one.
    if (array.ndim() == 0 || static_cast<std::size_t>(array.shape(array.ndim() - 1)) != n) {
      Raise("ValueError", "the last axis must have the " + std::to_string(n) + " source bands");
    }
    std::vector<py::ssize_t> shape(array.shape(), array.shape() + array.ndim());
    shape.back() = static_cast<py::ssize_t>(matrix_.TargetCount());
    py::array_t<double> out(shape);
    const std::size_t count = static_cast<std::size_t>(array.size()) / n;
    {
      py::gil_scoped_release release;
      matrix_.Apply(array.data(), count, out.mutable_data(), missing_samples_);
    }
    return out;
  }

  // The matrix in compressed rows: (data, indices, indptr, shape).
  py::tuple Rows() const {
    // The parts follow the order scipy.sparse.csr_matrix takes, with target bands as rows and
    // source bands as columns.
    const std::size_t rows = matrix_.TargetCount();
    py::array_t<std::int64_t> indptr(static_cast<py::ssize_t>(rows + 1));
    for (std::size_t b = 0; b <= rows; ++b) {
      // Row b spans indptr[b] to indptr[b + 1], hence one entry more than rows. Rows of 3 and 2
      // weights give 0, 3, 5, where the last is the number of weights, as no row begins there.
      indptr.mutable_at(static_cast<py::ssize_t>(b)) =
          static_cast<std::int64_t>(b == rows ? matrix_.Weights().size() : matrix_.RowBegin(b));
    }
    py::array_t<std::int64_t> indices(static_cast<py::ssize_t>(matrix_.Columns().size()));
    for (std::size_t i = 0; i < matrix_.Columns().size(); ++i) {
      indices.mutable_at(static_cast<py::ssize_t>(i)) = matrix_.Columns()[i];
    }
    py::array_t<double> data(static_cast<py::ssize_t>(matrix_.Weights().size()),
                             matrix_.Weights().data());
    return py::make_tuple(data, indices, indptr, py::make_tuple(rows, matrix_.SourceCount()));
  }

  // Lists the positions of target bands marked with a reason other than kNone; the reason itself
  // is not passed on. If bands 1 and 3 of 4 are marked, the result is [1, 3].
  py::array Missing() const {
    std::vector<std::int64_t> missing;
    for (std::size_t b = 0; b < matrix_.Missing().size(); ++b) {
      if (matrix_.Missing()[b] != MissingBand::kNone)
        missing.push_back(static_cast<std::int64_t>(b));
    }
    return py::array_t<std::int64_t>(static_cast<py::ssize_t>(missing.size()), missing.data());
  }

  // A new copy on each call, so changes made in Python do not reach the matrix.
  py::array Centres() const {
    return py::array_t<double>(static_cast<py::ssize_t>(matrix_.Centres().size()),
                               matrix_.Centres().data());
  }
  py::array Fwhm() const {
    return py::array_t<double>(static_cast<py::ssize_t>(matrix_.Fwhm().size()),
                               matrix_.Fwhm().data());
  }
  std::string Units() const { return UnitName(matrix_.TargetUnit()); }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  ResampleMatrix matrix_;
  MissingSamples missing_samples_;
  std::vector<std::string> names_;
};

}  // namespace

Resampler ForFile(const py::handle& path, const py::handle& target, const py::handle& source_fwhm,
                  const std::string& target_units, std::optional<double> fwhm,
                  bool use_source_fwhm) {
  BandHeader header;
  SourceBands source;
  // Must come first: it fills `header`, whose ignore value and data type decide below which
  // samples count as missing. The caller of this function does not pass them, unlike with the
  // constructor for arrays.
  SourceOfFile(PathArgument(path), source_fwhm, header, source);
  const TargetBands bands = TargetOf(target, target_units, fwhm);
  return Resampler(BuildMatrix(source, bands, use_source_fwhm),
                   MissingSamples(header.data_ignore_value, header.info.data_type), bands.names);
}

py::dict ResampleImageFile(const py::handle& input, const py::handle& output,
                           const py::handle& target, const py::handle& source_fwhm,
                           const std::string& target_units, std::optional<double> fwhm,
                           bool use_source_fwhm, std::int32_t data_type,
                           std::optional<std::string> interleave, unsigned threads, bool force) {
  const std::string input_path = PathArgument(input);
  const std::string output_path = PathArgument(output);
  BandHeader header;
  SourceBands source;
  SourceOfFile(input_path, source_fwhm, header, source);
  // Only the loaded header tells a library from an image, so this check has to follow
  // SourceOfFile. It comes before the target is read and before any output is written.
  if (header.IsLibrary()) {
    Raise("ValueError", input_path + " is a spectral library: use SpectralLibrary.resample");
  }
  const TargetBands bands = TargetOf(target, target_units, fwhm);
  const ResampleMatrix matrix = BuildMatrix(source, bands, use_source_fwhm);
  ImageResampleOptions options;
  options.data_type = data_type;
  // Without an interleave the option keeps its default; a name that InterleaveOf does not know
  // raises.
  if (interleave) {
    options.interleave = InterleaveOf(*interleave, 0);
    if (!options.interleave) Raise("ValueError", "interleave must be " + InterleaveChoices());
  }
  // 0 means one thread per hardware thread. hardware_concurrency() may itself return 0 when the
  // number is unknown, so at least 1 is used.
  options.threads = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  options.force = force;
  // The input's own ignore value is kept where it has one; -1e34 is used only without it.
  options.ignore_value = header.data_ignore_value.value_or(-1e34);
  ImageResampleResult result;
  {
    py::gil_scoped_release release;
    result = ResampleImage(input_path, header, matrix, output_path, options);
  }
  if (!result.ok()) {
    // A bad request is the caller's mistake and becomes a ValueError in the core's words. Other
    // failures are raised by status with the path the result names, which may differ from the
    // input's.
    if (result.status.reason == Reason::kBadRequest) Raise("ValueError", result.problem);
    RaiseStatus(result.status, "cannot resample the image", result.path);
  }
  py::dict summary;
  summary["bands"] = matrix.TargetCount();
  summary["missing_values"] = result.missing_values;
  return summary;
}

// No argument here has a default, so Python callers must pass each one; None is accepted for the
// std::optional ones.
void BindResample(py::module_& module) {
  module.def("_resampler_for_file", &ForFile, py::arg("path"), py::arg("target"),
             py::arg("source_fwhm"), py::arg("target_units"), py::arg("fwhm"),
             py::arg("use_source_fwhm"));
  module.def("_resample_image", &ResampleImageFile, py::arg("input"), py::arg("output"),
             py::arg("target"), py::arg("source_fwhm"), py::arg("target_units"), py::arg("fwhm"),
             py::arg("use_source_fwhm"), py::arg("data_type"), py::arg("interleave"),
             py::arg("threads"), py::arg("force"));
  // ForFile returns a Resampler, which pybind11 can hand to Python only once this class is
  // registered. Registering it after the function is fine, as calls come only after the module is
  // set up.
  py::class_<Resampler>(module, "_Resampler")
      .def(py::init<const py::handle&, const py::handle&, const py::handle&, const std::string&,
                    const std::string&, std::optional<double>, bool, std::optional<double>,
                    std::int32_t>(),
           py::arg("source_wavelengths"), py::arg("target"), py::arg("source_fwhm"),
           py::arg("source_units"), py::arg("target_units"), py::arg("fwhm"),
           py::arg("use_source_fwhm"), py::arg("ignore_value"), py::arg("data_type"))
      .def("__call__", &Resampler::Apply)
      .def("rows", &Resampler::Rows)
      .def_property_readonly("missing", &Resampler::Missing)
      .def_property_readonly("wavelengths", &Resampler::Centres)
      .def_property_readonly("fwhm", &Resampler::Fwhm)
      .def_property_readonly("units", &Resampler::Units)
      .def_property_readonly("names", &Resampler::Names);
}

}  // namespace varnholt::python
