/*
 * Converts header values between the C++ record and Python, driven by the managed-key table. For
 * each row, VisitMember hands over a pointer to the record's member, and the member's type picks
 * the conversion. ValuesOf turns a record into Python values, CoerceValue brings an assigned
 * object into the same form, and StoreValues compares, checks and writes the values back. The way
 * back relies on that form without testing it again, so values given to StoreValues must come from
 * one of the other two.
 */
#include "header_values.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "binding.h"
#include "header/envi_codes.h"
#include "header/managed_keys.h"
#include "header/value_rules.h"

namespace varnholt::python {
namespace {

// Each managed key is an attribute named like the record's member, which is
// the row's test text ("band_names").
std::string NameOf(const ManagedKey& row) {
  return std::string(row.test_text);
}

// Gives null for an unknown name, which IsValueName reports as false and CoerceValue raises as an
// AttributeError.
const ManagedKey* RowOf(const std::string& name) {
  for (const ManagedKey& row : ManagedKeys()) {
    if (row.test_text == name) return &row;
  }
  return nullptr;
}

std::string TypeName(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

// For a value of the wrong kind, as in "band_names must be a list of str, not int"; WrongValue is
// for the right kind with unusable content. Neither returns, so a branch that calls one needs no
// result of its own.
[[noreturn]] void WrongType(const std::string& name, const char* expected,
                            const py::handle& value) {
  Raise("TypeError", name + " must be " + expected + ", not " + TypeName(value));
}

[[noreturn]] void WrongValue(const std::string& name, const std::string& expected,
                             const py::handle& value) {
  Raise("ValueError", name + ": expected " + expected + ", got " + std::string(py::repr(value)));
}

using R = ST_ImageHeaderInfo;

// No base object is passed, so numpy copies the numbers and the array may outlive the vector.
template <typename T>
py::array Array(const std::vector<T>& numbers) {
  return py::array_t<T>(static_cast<py::ssize_t>(numbers.size()), numbers.data());
}

// The numbers of an array CoerceValue made.
template <typename T>
std::vector<T> ListOf(const py::handle& value) {
  // The borrow converts and checks nothing: the array must already hold elements of type T, one
  // after another. That is so for the fresh arrays made by Array and CoerceValue.
  const auto numbers = py::reinterpret_borrow<py::array_t<T>>(value);
  return std::vector<T>(numbers.data(), numbers.data() + numbers.size());
}

// --- Python objects in the form each value keeps ----------------------------

py::object CoerceInteger(const std::string& name, const py::handle& value) {
  // operator.index: int and numpy integers, never a float or a str. A bool
  // is an int to Python, but True for a count is a slip, not a 1.
  if (PyBool_Check(value.ptr())) WrongType(name, "an int", value);
  // Gives a new reference, or null with a Python error set.
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    // The pending error must go before another is raised in its place, with a message that names
    // the value.
    PyErr_Clear();
    WrongType(name, "an int", value);
  }
  // The reference is already ours, so it is stolen; borrowing would add a second one that nobody
  // releases.
  return py::reinterpret_steal<py::object>(index);
}

// A fresh one-dimensional numpy array of `value`.
py::array OneDimensional(const std::string& name, const py::handle& value, const char* dtype) {
  // Refused first because numpy would parse text: "12" with a float dtype becomes the number 12.
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value))
    WrongType(name, "a sequence of numbers", value);
  const py::module_ numpy = py::module_::import("numpy");
  // The forced copy keeps later changes to the caller's array out of the header. If numpy cannot
  // convert the items, its own exception passes through.
  py::array array = numpy.attr("array")(value, py::arg("dtype") = dtype, py::arg("copy") = true);
  // A bare 5 has no axis and [[1, 2]] has two, so both are refused; an empty list has one axis and
  // passes with length 0.
  if (array.ndim() != 1) WrongValue(name, "a one-dimensional sequence of numbers", value);
  return array;
}

// --- Values for a rewrite ------------------------------------------------------

std::int64_t AsInt64(const std::string& name, const py::handle& value) {
  // The flag tells a number too large for 64 bits from a real result: 2**70 is refused here, while
  // 3000000000 fits and is left to CheckNumber.
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) WrongValue(name, "a whole number from 0 to 2147483647", value);
  // -1 is both a valid number and the sign of failure, so only a pending Python error tells them
  // apart.
  if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
  return number;
}

// What a refused value should have been, for the message.
std::string Expected(ValueRule rule) {
  // Each text completes "expected ..., got ..." in WrongValue, so it has to read as a noun phrase.
  switch (rule) {
    case ValueRule::kBraceOrControl:
      return "text without braces or control characters";
    case ValueRule::kNotInterleave:
      return InterleaveChoices();
    case ValueRule::kEmptyItem:
    case ValueRule::kCommaInItem:
      return "names that are not empty and hold no comma";
    case ValueRule::kOutOfRange:
      return "whole numbers from 0 to 2147483647 (0 to 255 for bytes)";
    case ValueRule::kNotDataType:
      return "an ENVI data type code (" + DataTypeCodes(false) + ")";
    case ValueRule::kNotByteOrder:
      return ByteOrderChoices();
    case ValueRule::kNotFinite:
      return "finite numbers";
    case ValueRule::kScaleFactor:
      return "no new value: every rewritten header declares a reflectance scale factor of 1";
    case ValueRule::kOk:
      break;
  }
  return "a valid value";
}

// For a list, the message shows the whole value assigned, not the single item that failed.
void Require(ValueRule rule, const std::string& name, const py::handle& value) {
  if (rule != ValueRule::kOk) WrongValue(name, Expected(rule), value);
}

// Stores `value` into the row's member of `info` when it differs from what
// `original` holds there, after the checks of value_rules.h. A value as the
// header already holds it is kept as it is, unchecked: the checks are for
// what the caller changes, as with the command's set.
bool StoreValue(const ManagedKey& row, const py::handle& value, TextEncoding encoding,
                const ST_ImageHeaderInfo& original, ST_ImageHeaderInfo& info) {
  const std::string name = NameOf(row);
  return VisitMember(
      row, Overloaded{
               [&](std::string R::*member) {
                 // Encoded before comparing, because the record holds the header's own bytes. The
                 // encoding must be the one ValuesOf decoded with, or an untouched accented text
                 // could come back as other bytes and count as a change.
                 const std::string text =
                     EncodeText(py::reinterpret_borrow<py::str>(value), encoding);
                 if (text == original.*member) return false;
                 Require(CheckText(row, text), name, value);
                 // The comparison and the check look at the text as given; the record receives the
                 // form StoredText makes of it.
                 info.*member = StoredText(row, text);
                 return true;
               },
               [&](double R::*member) {
                 const double number = value.cast<double>();
                 // NaN equals nothing, itself included, so a NaN goes on to the check whatever the
                 // header held.
                 if (number == original.*member) return false;
                 Require(CheckReal(row, number), name, value);
                 info.*member = number;
                 return true;
               },
               [&](std::vector<std::string> R::*member) {
                 std::vector<std::string> texts;
                 for (const py::handle item : value)
                   texts.push_back(EncodeText(py::reinterpret_borrow<py::str>(item), encoding));
                 // Lists are compared whole. Changing ["Red", "Green"] to ["Red", "NIR"] sends
                 // both names through the check, the unchanged one too.
                 if (texts == original.*member) return false;
                 for (const std::string& text : texts)
                   Require(CheckListItem(row, text), name, value);
                 info.*member = std::move(texts);
                 return true;
               },
               [&](std::vector<double> R::*member) {
                 std::vector<double> list = ListOf<double>(value);
                 if (list == original.*member) return false;
                 for (const double number : list) Require(CheckReal(row, number), name, value);
                 info.*member = std::move(list);
                 return true;
               },
               // CoerceValue checked every colour byte already.
               [&](std::vector<std::uint8_t> R::*member) {
                 std::vector<std::uint8_t> list = ListOf<std::uint8_t>(value);
                 if (list == original.*member) return false;
                 info.*member = std::move(list);
                 return true;
               },
               // A count, a code or a byte.
               [&](auto member) {
                 // Compared and checked in 64 bits, before narrowing to the member's type. Were it
                 // narrowed first, 256 for a byte would turn into 0 and could pass as unchanged.
                 const std::int64_t number = AsInt64(name, value);
                 if (number == original.*member) return false;
                 Require(CheckNumber(row, number), name, value);
                 info.*member = static_cast<std::decay_t<decltype(info.*member)>>(number);
                 return true;
               },
           });
}

}  // namespace

const std::vector<std::string>& ValueNames() {
  // Built once, at the first call, so the reference returned stays valid for the life of the
  // program.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const ManagedKey& row : ManagedKeys()) all.push_back(NameOf(row));
    return all;
  }();
  return names;
}

bool IsValueName(const std::string& name) {
  return RowOf(name) != nullptr;
}

py::dict ValuesOf(const ST_ImageHeaderInfo& info, TextEncoding encoding) {
  py::dict values;
  for (const ManagedKey& row : ManagedKeys()) {
    values[py::str(NameOf(row))] =
        VisitMember(row, Overloaded{
                             [&](std::string R::*member) -> py::object {
                               return DecodeText(info.*member, encoding);
                             },
                             [&](std::vector<std::string> R::*member) -> py::object {
                               return DecodeTexts(info.*member, encoding);
                             },
                             [&](auto member) -> py::object {
                               // Takes the members the two overloads above do not: lists of
                               // numbers become arrays, single numbers a Python int or float. The
                               // type is decayed first because decltype(value) is a const
                               // reference, which would not match a plain list type.
                               const auto& value = info.*member;
                               if constexpr (kIsList<std::decay_t<decltype(value)>>) {
                                 return Array(value);
                               } else {
                                 return py::cast(value);
                               }
                             },
                         });
  }
  return values;
}

// Checks mostly the kind of a value; apart from colour bytes and array shape, its content waits
// for StoreValue. This lets a caller assign several values before any is compared with the header.
py::object CoerceValue(const std::string& name, const py::handle& value) {
  const ManagedKey* row = RowOf(name);
  if (row == nullptr) Raise("AttributeError", "a header has no value '" + name + "'");
  return VisitMember(
      *row,
      Overloaded{
          [&](std::string R::*) -> py::object {
            // A str cannot change, so it is shared rather than copied.
            if (!py::isinstance<py::str>(value)) WrongType(name, "a str", value);
            return py::reinterpret_borrow<py::object>(value);
          },
          [&](double R::*) -> py::object {
            // Anything Python can treat as a number is accepted, so an int 1 is kept as 1.0. A
            // bool passes too, unlike for a count.
            if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
                !PyNumber_Check(value.ptr())) {
              WrongType(name, "a number", value);
            }
            return py::float_(py::reinterpret_borrow<py::object>(value));
          },
          [&](std::vector<std::string> R::*) -> py::object {
            // A str can be iterated, so without this test "Red" would become the names "R", "e"
            // and "d".
            if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
                !py::isinstance<py::iterable>(value)) {
              WrongType(name, "a list of str", value);
            }
            // A new list, filled in a single pass, so a generator works as well as a list.
            py::list list;
            for (const py::handle item : value) {
              if (!py::isinstance<py::str>(item)) WrongType(name + " items", "str", item);
              list.append(item);
            }
            return std::move(list);
          },
          [&](std::vector<double> R::*) -> py::object {
            return OneDimensional(name, value, "float64");
          },
          [&](std::vector<std::uint8_t> R::*) -> py::object {
            // Taken as integers first, so that 256 or -1 is refused rather
            // than wrapped into a byte; booleans are no colour values.
            const std::string kind = py::str(
                py::module_::import("numpy").attr("asarray")(value).attr("dtype").attr("kind"));
            if (kind == "b") WrongType(name, "a sequence of ints", value);
            const py::array numbers = OneDimensional(name, value, "int64");
            // The cast is valid because OneDimensional was asked for int64 and returned a fresh
            // array.
            const auto* first = static_cast<const std::int64_t*>(numbers.data());
            for (py::ssize_t i = 0; i < numbers.size(); ++i)
              Require(CheckNumber(*row, first[i]), name, value);
            // Each number has passed CheckNumber by now, so narrowing makes no new value. The
            // result is the uint8 array that ListOf reads on the way back.
            return numbers.attr("astype")("uint8");
          },
          // A count, a code or a byte.
          [&](auto) -> py::object { return CoerceInteger(name, value); },
      });
}

std::vector<const ManagedKey*> StoreValues(const py::dict& values, ST_ImageHeaderInfo& info,
                                           TextEncoding encoding) {
  // Changes gather in a copy while info stays as the value to compare with. If the third of four
  // changes is refused, the exception leaves info without the first two as well.
  ST_ImageHeaderInfo stored = info;
  std::vector<const ManagedKey*> changed;
  for (const ManagedKey& row : ManagedKeys()) {
    const py::str name(NameOf(row));
    if (values.contains(name) && StoreValue(row, values[name], encoding, info, stored))
      changed.push_back(&row);
  }
  // Reached only when every row has passed.
  info = std::move(stored);
  return changed;
}

}  // namespace varnholt::python
