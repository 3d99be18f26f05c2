// varnholt._Resampler: the core's resampling matrix, built from arrays or
// from target files, applied to arrays whose last axis is the source bands.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding.h"
#include "resample/resample_matrix.h"
#include "resample/target_source.h"
#include "spectral/missing_samples.h"

namespace varnholt::python {
namespace {

std::vector<double> Doubles(const py::handle& values) {
  const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
  if (!array) Raise("TypeError", "expected an array of numbers");
  if (array.ndim() != 1) Raise("ValueError", "expected a one-dimensional array");
  return std::vector<double>(array.data(), array.data() + array.size());
}

class Resampler {
 public:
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
      source.fwhm_wavelengths = source.wavelengths;
    }
    TargetBands bands;
    std::string problem;
    if (py::isinstance<py::tuple>(target) || py::isinstance<py::list>(target)) {
      const py::sequence pair = py::reinterpret_borrow<py::sequence>(target);
      if (pair.size() != 2) Raise("ValueError", "target: expected (centres, fwhm)");
      bands.centres = Doubles(pair[0]);
      if (!pair[1].is_none()) bands.fwhm = Doubles(pair[1]);
      bands.units = target_units;
      if (fwhm) bands.fwhm.assign(bands.centres.size(), *fwhm);
    } else {
      // An image's header, a library or CSV of response functions, or a CSV
      // of band centres: the core tells which by the file.
      TargetRequest request;
      request.path = PathArgument(target);
      request.units = target_units;
      request.fwhm = fwhm;
      request.kind = TargetKind::kAny;
      const Status status = LoadTarget(request, bands, problem);
      if (!status) RaiseStatus(status, "cannot read the target", request.path);
      if (!problem.empty()) Raise("ValueError", request.path + ": " + problem);
      if (bands.units.empty()) bands.units = target_units;
    }
    ResampleOptions options;
    options.use_source_fwhm = use_source_fwhm;
    if (!ResampleMatrix::Build(source, bands, options, matrix_, problem)) {
      Raise("ValueError", problem);
    }
    names_ = bands.names;
  }

  py::array Apply(const py::handle& values) const {
    const auto array =
        py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!array) Raise("TypeError", "expected an array of numbers");
    const std::size_t n = matrix_.SourceCount();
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
    const std::size_t rows = matrix_.TargetCount();
    py::array_t<std::int64_t> indptr(static_cast<py::ssize_t>(rows + 1));
    for (std::size_t b = 0; b <= rows; ++b) {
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

  py::array Missing() const {
    std::vector<std::int64_t> missing;
    for (std::size_t b = 0; b < matrix_.Missing().size(); ++b) {
      if (matrix_.Missing()[b] != MissingBand::kNone)
        missing.push_back(static_cast<std::int64_t>(b));
    }
    return py::array_t<std::int64_t>(static_cast<py::ssize_t>(missing.size()), missing.data());
  }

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

void BindResample(py::module_& module) {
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
