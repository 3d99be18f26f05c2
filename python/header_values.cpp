#include "header_values.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "binding.h"

namespace varnholt::python {
namespace {

// Calls f(name, member) for each value of the record, in its order.
template <typename F>
void ForEachMember(F&& f) {
  f("description", &ST_ImageHeaderInfo::description);
  f("samples", &ST_ImageHeaderInfo::samples);
  f("lines", &ST_ImageHeaderInfo::lines);
  f("bands", &ST_ImageHeaderInfo::bands);
  f("file_type", &ST_ImageHeaderInfo::file_type);
  f("data_type", &ST_ImageHeaderInfo::data_type);
  f("interleave", &ST_ImageHeaderInfo::interleave);
  f("byte_order", &ST_ImageHeaderInfo::byte_order);
  f("classes", &ST_ImageHeaderInfo::classes);
  f("wavelength_units", &ST_ImageHeaderInfo::wavelength_units);
  f("reflectance_scale_factor", &ST_ImageHeaderInfo::reflectance_scale_factor);
  f("band_names", &ST_ImageHeaderInfo::band_names);
  f("spectra_names", &ST_ImageHeaderInfo::spectra_names);
  f("wavelength", &ST_ImageHeaderInfo::wavelength);
  f("class_names", &ST_ImageHeaderInfo::class_names);
  f("class_lookup", &ST_ImageHeaderInfo::class_lookup);
}

template <typename T>
struct Kind {};

std::string TypeName(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

[[noreturn]] void WrongType(const std::string& name, const char* expected,
                            const py::handle& value) {
  Raise("TypeError", name + " must be " + expected + ", not " + TypeName(value));
}

[[noreturn]] void WrongValue(const std::string& name, const char* expected,
                             const py::handle& value) {
  Raise("ValueError", name + ": expected " + expected + ", got " + std::string(py::repr(value)));
}

// --- The record's values as Python objects ----------------------------------

py::object ToPython(const std::string& text, TextEncoding encoding) {
  return DecodeText(text, encoding);
}
py::object ToPython(std::int32_t number, TextEncoding) {
  return py::int_(number);
}
py::object ToPython(std::uint8_t number, TextEncoding) {
  return py::int_(number);
}
py::object ToPython(double number, TextEncoding) {
  return py::float_(number);
}
py::object ToPython(const std::vector<std::string>& texts, TextEncoding encoding) {
  return DecodeTexts(texts, encoding);
}
template <typename T>
py::object ToPython(const std::vector<T>& numbers, TextEncoding) {
  return py::array_t<T>(static_cast<py::ssize_t>(numbers.size()), numbers.data());
}

// --- Python objects in the form each value keeps ----------------------------

py::object Coerce(const std::string& name, const py::handle& value, Kind<std::string>) {
  if (!py::isinstance<py::str>(value)) WrongType(name, "a str", value);
  return py::reinterpret_borrow<py::object>(value);
}

py::object CoerceInteger(const std::string& name, const py::handle& value) {
  // operator.index: int and numpy integers, never a float or a str.
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    WrongType(name, "an int", value);
  }
  return py::reinterpret_steal<py::object>(index);
}
py::object Coerce(const std::string& name, const py::handle& value, Kind<std::int32_t>) {
  return CoerceInteger(name, value);
}
py::object Coerce(const std::string& name, const py::handle& value, Kind<std::uint8_t>) {
  return CoerceInteger(name, value);
}

py::object Coerce(const std::string& name, const py::handle& value, Kind<double>) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !PyNumber_Check(value.ptr())) {
    WrongType(name, "a number", value);
  }
  return py::float_(py::reinterpret_borrow<py::object>(value));
}

py::object Coerce(const std::string& name, const py::handle& value,
                  Kind<std::vector<std::string>>) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !py::isinstance<py::iterable>(value)) {
    WrongType(name, "a list of str", value);
  }
  py::list list;
  for (const py::handle item : value) {
    if (!py::isinstance<py::str>(item)) WrongType(name + " items", "str", item);
    list.append(item);
  }
  return std::move(list);
}

// A fresh one-dimensional numpy array of `value`.
py::array OneDimensional(const std::string& name, const py::handle& value, const char* dtype) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value))
    WrongType(name, "a sequence of numbers", value);
  const py::module_ numpy = py::module_::import("numpy");
  py::array array = numpy.attr("array")(value, py::arg("dtype") = dtype, py::arg("copy") = true);
  if (array.ndim() != 1) WrongValue(name, "a one-dimensional sequence of numbers", value);
  return array;
}

py::object Coerce(const std::string& name, const py::handle& value, Kind<std::vector<double>>) {
  return OneDimensional(name, value, "float64");
}

py::object Coerce(const std::string& name, const py::handle& value,
                  Kind<std::vector<std::uint8_t>>) {
  // Taken as integers first, so that 256 or -1 is refused rather than
  // wrapped into a byte.
  const py::array numbers = OneDimensional(name, value, "int64");
  if (numbers.size() > 0) {
    const py::module_ numpy = py::module_::import("numpy");
    const auto low = numpy.attr("min")(numbers).cast<std::int64_t>();
    const auto high = numpy.attr("max")(numbers).cast<std::int64_t>();
    if (low < 0 || high > 255) WrongValue(name, "colour bytes from 0 to 255", value);
  }
  return numbers.attr("astype")("uint8");
}

// --- Values for a rewrite ------------------------------------------------------

// The value in the field's own type, as the header would hold it.
std::int64_t AsInt64(const std::string& name, const py::handle& value) {
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) WrongValue(name, "a whole number from 0 to 2147483647", value);
  if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
  return number;
}

std::string ToField(const std::string&, const py::handle& value, TextEncoding encoding,
                    Kind<std::string>) {
  return EncodeText(py::reinterpret_borrow<py::str>(value), encoding);
}
std::int32_t ToField(const std::string& name, const py::handle& value, TextEncoding,
                     Kind<std::int32_t>) {
  const std::int64_t number = AsInt64(name, value);
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max())
    WrongValue(name, "a whole number from 0 to 2147483647", value);
  return static_cast<std::int32_t>(number);
}
std::uint8_t ToField(const std::string& name, const py::handle& value, TextEncoding,
                     Kind<std::uint8_t>) {
  const std::int64_t number = AsInt64(name, value);
  if (number < 0 || number > 255) WrongValue(name, "0 (little endian) or 1 (big endian)", value);
  return static_cast<std::uint8_t>(number);
}
double ToField(const std::string&, const py::handle& value, TextEncoding, Kind<double>) {
  return value.cast<double>();
}
std::vector<std::string> ToField(const std::string&, const py::handle& value, TextEncoding encoding,
                                 Kind<std::vector<std::string>>) {
  std::vector<std::string> texts;
  for (const py::handle item : value)
    texts.push_back(EncodeText(py::reinterpret_borrow<py::str>(item), encoding));
  return texts;
}
template <typename T>
std::vector<T> ToField(const std::string&, const py::handle& value, TextEncoding,
                       Kind<std::vector<T>>) {
  const auto numbers = py::reinterpret_borrow<py::array_t<T>>(value);
  return std::vector<T>(numbers.data(), numbers.data() + numbers.size());
}

// The checks a changed value must pass before it is written; the value as it
// is to be written.
bool IsWritableText(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

bool IsEnviDataType(std::int32_t code) {
  constexpr std::int32_t kCodes[] = {1, 2, 3, 4, 5, 6, 9, 12, 13, 14, 15};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

std::string Checked(const std::string& name, std::string text, const py::handle& value) {
  if (!IsWritableText(text)) WrongValue(name, "text without braces or control characters", value);
  if (name == "interleave") {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (text != "bsq" && text != "bil" && text != "bip") WrongValue(name, "bsq, bil or bip", value);
  }
  return text;
}
std::int32_t Checked(const std::string& name, std::int32_t number, const py::handle& value) {
  if (name == "data_type") {
    if (!IsEnviDataType(number)) WrongValue(name, "an ENVI data type code (1-6, 9, 12-15)", value);
  } else if (number < 0) {
    WrongValue(name, "a whole number from 0 to 2147483647", value);
  }
  return number;
}
std::uint8_t Checked(const std::string& name, std::uint8_t number, const py::handle& value) {
  if (number > 1) WrongValue(name, "0 (little endian) or 1 (big endian)", value);
  return number;
}
double Checked(const std::string& name, double number, const py::handle& value) {
  if (number != 1.0) {
    WrongValue(name, "1 (every rewritten header declares a reflectance scale factor of 1)", value);
  }
  return number;
}
std::vector<std::string> Checked(const std::string& name, std::vector<std::string> texts,
                                 const py::handle& value) {
  for (const std::string& text : texts) {
    if (text.empty() || text.find(',') != std::string::npos || !IsWritableText(text)) {
      WrongValue(name, "names that are not empty, without commas, braces or control characters",
                 value);
    }
  }
  return texts;
}
std::vector<double> Checked(const std::string& name, std::vector<double> numbers,
                            const py::handle& value) {
  if (!std::all_of(numbers.begin(), numbers.end(), [](double x) { return std::isfinite(x); }))
    WrongValue(name, "finite numbers", value);
  return numbers;
}
std::vector<std::uint8_t> Checked(const std::string&, std::vector<std::uint8_t> bytes,
                                  const py::handle&) {
  return bytes;
}

}  // namespace

const std::vector<std::string>& ValueNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    ForEachMember([&](const char* name, auto) { all.emplace_back(name); });
    return all;
  }();
  return names;
}

bool IsValueName(const std::string& name) {
  const auto& names = ValueNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

py::dict ValuesOf(const ST_ImageHeaderInfo& info, TextEncoding encoding) {
  py::dict values;
  ForEachMember(
      [&](const char* name, auto member) { values[name] = ToPython(info.*member, encoding); });
  return values;
}

py::object CoerceValue(const std::string& name, const py::handle& value) {
  py::object coerced;
  ForEachMember([&](const char* member_name, auto member) {
    using Field = std::decay_t<decltype(std::declval<ST_ImageHeaderInfo&>().*member)>;
    if (name == member_name) coerced = Coerce(name, value, Kind<Field>{});
  });
  if (!coerced) Raise("AttributeError", "a header has no value '" + name + "'");
  return coerced;
}

void StoreValues(const py::dict& values, ST_ImageHeaderInfo& info, TextEncoding encoding) {
  ST_ImageHeaderInfo stored = info;
  ForEachMember([&](const char* name, auto member) {
    using Field = std::decay_t<decltype(stored.*member)>;
    if (!values.contains(name)) return;
    const py::object value = values[name];
    Field field = ToField(name, value, encoding, Kind<Field>{});
    // A value as the header already holds it is kept as it is: the checks
    // are for what the caller changes, as with the command's set.
    if (field != info.*member) stored.*member = Checked(name, std::move(field), value);
  });
  info = std::move(stored);
}

}  // namespace varnholt::python
