/*
 * Lets Python read an ENVI header, change its managed values as attributes and merge them back
 * into the file. A read fills a HeaderFile, whose record is turned into a dictionary of Python
 * values; assignments go into that dictionary, and a save carries the differences back to disk and
 * reads the header again. The HeaderFile keeps what the last read gave, the dictionary what Python
 * sees now, and the list of assigned names what must be written even where the two agree. Files
 * are read and written with the GIL released, so Python objects are handled only before and after
 * those blocks.
 */
#include "header_binding.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "header/data_file_locator.h"
#include "header/header_document.h"
#include "header/header_text.h"
#include "header/locator.h"
#include "header/managed_keys.h"
#include "header/reader.h"
#include "header/writer.h"
#include "header_values.h"

namespace varnholt::python {
namespace {

// Python's own text of a float, so the message shows 10000.0 where std::to_string would give
// 10000.000000. It makes Python objects, so the GIL must be held.
std::string ScaleText(double scale) {
  return py::str(py::float_(scale));
}

}  // namespace

HeaderFile ReadHeaderFile(const std::string& path) {
  HeaderFile file;
  file.source_path = path;
  OpenedHeader opened;
  Status status;
  {
    // Nothing in this block may touch a Python object. It fills C++ values declared outside it,
    // and a failure is raised only after the block, when the GIL is held again.
    py::gil_scoped_release release;
    status = OpenHeaderDocument(path, opened);
    if (status.ok()) {
      const HeaderDocument& document = opened.document;
      file.header_path = opened.located.path;
      file.info = document.info;
      file.encoding = document.encoding;
      // A missing offset becomes 0 and missing lists become empty, so these fields do not tell an
      // absent key from one declared so. The ignore value stays optional, because no number could
      // stand for "none".
      file.header_offset = document.header_offset.value_or(0);
      file.data_ignore_value = document.data_ignore_value;
      file.fwhm = document.fwhm.value_or(std::vector<double>());
      file.bbl = document.bbl.value_or(std::vector<double>());
      for (const DocumentEntry& entry : document.entries) {
        // A repeated key drops its earlier entry and goes to the end: a=1, b=2, a=3 is kept as
        // b=2, a=3. Entries() therefore gets one value for each stored key.
        const auto same = std::find_if(file.entries.begin(), file.entries.end(),
                                       [&](const auto& known) { return known.first == entry.key; });
        if (same != file.entries.end()) file.entries.erase(same);
        file.entries.emplace_back(entry.key, entry.RawValue());
      }
      // Given a data file, that path is the data path as it stands. Given the header itself, the
      // data file has to be looked for, and data_path stays empty when none is found.
      if (!opened.header_given) {
        file.data_path = path;
      } else if (const std::optional<DataFile> data =
                     LocateDataFile(file.header_path, std::nullopt)) {
        file.data_path = data->path;
      }
    }
  }
  if (!status.ok()) {
    // Name the file the failure is about: the header looked for, the header
    // found, or the path given.
    const LocatedHeader& located = opened.located;
    const std::string& about = status.reason == Reason::kNoHeader && !located.looked_for.empty()
                                   ? located.looked_for
                               : !located.path.empty() ? located.path
                                                       : path;
    // The rest of the function counts on this call not returning: past this point the header has
    // been read in full.
    RaiseStatus(status, "cannot read the header", about);
  }
  // The record names the header file from here on, the same path Save() hands to the writer.
  file.info.image_file = file.header_path;
  return file;
}

// values_ is built from file_, not from the parameter, which has been moved from by then. This
// needs file_ to be declared before values_ in the class, since members are initialised in that
// order.
Header::Header(HeaderFile file)
    : file_(std::move(file)), values_(ValuesOf(file_.info, file_.ReadEncoding())) {}

void Header::Set(const std::string& name, const py::handle& value) {
  // CoerceValue raises before anything is stored, so a refused assignment leaves both the old
  // value and the list of assigned names as they were.
  values_[py::str(name)] = CoerceValue(name, value);
  // A name is listed once however often it is assigned; the dictionary holds the last value, and
  // that is the one saved.
  if (std::find(assigned_.begin(), assigned_.end(), name) == assigned_.end())
    assigned_.push_back(name);
}

// Shows the header as last read: assignments do not appear here until Save() has read the file
// again. Each call builds a new mapping.
py::object Header::Entries() const {
  py::dict entries;
  for (const auto& [key, raw] : file_.entries)
    entries[DecodeText(key, file_.encoding)] = DecodeText(raw, file_.encoding);
  // The proxy refuses assignment, and no other reference to the dictionary beneath it is handed
  // out, so Python code cannot change the entries and expect a save to write them.
  return py::module_::import("types").attr("MappingProxyType")(entries);
}

// Mixes two states on purpose of the fields it reads: the values include assignments not saved
// yet, while the two paths are those of the last read.
py::dict Header::ToDict() const {
  py::dict dict;
  for (const auto& item : values_) {
    // A str, int or float has no copy method and cannot change, so it is shared with the header as
    // it is.
    const py::handle value = item.second;
    // Lists and arrays are copied, so the dictionary is the caller's own.
    dict[item.first] = py::isinstance<py::list>(value) || py::hasattr(value, "copy")
                           ? value.attr("copy")()
                           : py::reinterpret_borrow<py::object>(value);
  }
  dict["header_path"] = PathResult(file_.header_path);
  dict["data_path"] = file_.data_path ? py::object(PathResult(*file_.data_path)) : py::none();
  return dict;
}

// Works in three stages: the values are checked and stored in a copy of the record, the changed
// ones are merged into the file, and the file is read again. An error in the first two leaves
// file_, values_ and assigned_ untouched, so the caller can correct a value or pass
// reset_scale_factor=True and save again without repeating the assignments.
void Header::Save(bool reset_scale_factor) {
  CImageHeaderInfo header;
  header.info = file_.info;
  // Compares each value with the record of the last read. Get() hands out the dictionary's own
  // list or array, so an edit made in place, such as appending to band_names, is found here
  // although Set() was never called. A value that fails its check raises before the file is
  // touched.
  std::vector<const ManagedKey*> changed = StoreValues(values_, header.info, file_.encoding);
  // An assignment equal to the earlier read is written too: another writer
  // may have changed the header since, and the value assigned is the one
  // asked for. Only what was assigned or changed is put in, so the other
  // writer's changes to the rest are kept.
  for (const ManagedKey& row : ManagedKeys()) {
    // Rows are compared by address below, which relies on ManagedKeys() giving the same table here
    // as in StoreValues. The name test uses test_text, the name under which Set() recorded the
    // assignment.
    const bool was_assigned = std::find(assigned_.begin(), assigned_.end(),
                                        std::string(row.test_text)) != assigned_.end();
    if (was_assigned && std::find(changed.begin(), changed.end(), &row) == changed.end())
      changed.push_back(&row);
  }
  // A copy of its own for the edit callback: header.info is altered again below and then passed to
  // the writer.
  const ST_ImageHeaderInfo edited = header.info;
  SaveOptions options;
  // A value set for a managed key the header lacks (byte order, say) is
  // written, not silently dropped.
  options.add_if_missing = changed;
  // The header is read afresh under its lock and only the values changed
  // here are put in, so a change another writer made since this header was
  // read is kept. The writer judges the header as it is then: nothing is
  // written when it already holds these values, and one that now declares a
  // scale factor other than 1 is refused unless the caller says so.
  options.edit = [&](ST_ImageHeaderInfo& fresh) {
    // Called by the writer while the GIL is released, so it copies between C++ records only. It
    // holds references to changed and edited, which live until Save() returns.
    for (const ManagedKey* row : changed) CopyValue(*row, edited, fresh);
  };
  options.reset_scale_factor = reset_scale_factor;
  options.keep_comments = true;
  // The header found when it was read, NAME.ext.hdr too, is the one
  // replaced: the writer finds a header from its own path.
  header.info.image_file = file_.header_path;
  Status status;
  {
    py::gil_scoped_release release;
    status = SaveHeader(header, options);
  }
  // Tested ahead of the general failure because this refusal has a way out that the message must
  // name, together with the scale factor found.
  if (status.reason == Reason::kChangesMeaning) {
    Raise("ValueError", "the header " + std::string(py::repr(PathResult(file_.header_path))) +
                            " declares reflectance scale factor = " +
                            ScaleText(header.info.reflectance_scale_factor) +
                            ", and a rewrite declares 1; pass reset_scale_factor=True to "
                            "rewrite it all the same");
  }
  if (!status.ok()) RaiseStatus(status, "cannot rewrite the header", file_.header_path);
  // Starts again from the path the caller first gave, not from the header path, so that data_path
  // is worked out as it was at the first read. The result is kept aside until complete: if the
  // read raises, this object still holds its former state.
  HeaderFile again = ReadHeaderFile(file_.source_path);
  // Must come before the move below, which empties again. The values go into a new dictionary, so
  // lists and arrays handed out earlier no longer belong to this header.
  values_ = ValuesOf(again.info, again.ReadEncoding());
  file_ = std::move(again);
  // Cleared last, once the new read is in place; from here only new assignments or differences
  // count.
  assigned_.clear();
}

void BindHeader(py::module_& module) {
  py::class_<Header> header(module, "Header", R"(The managed values of one ENVI header.

Made by read_header() (or SpectralLibrary.header). Each value is an attribute
named like the library's record member: texts are str, counts and codes int,
the scale factor float, band_names, spectra_names and class_names lists of
str, wavelength a float64 array and class_lookup a uint8 array. Assigning an
attribute checks its kind at once; save() checks the values that changed and
merges them into the header file.)");
  // Kept for the life of the module, never moved: each property's
  // docstring points into it.
  static std::vector<std::string> docs;
  // Without the reserve, a growing vector would move its strings, and a short string's characters
  // move with it, leaving earlier docstring pointers dangling.
  docs.reserve(ManagedKeys().size());
  for (const ManagedKey& row : ManagedKeys()) {
    // Both lambdas copy the name, since this string ends with the loop pass while the property
    // lives on.
    const std::string name(row.test_text);
    docs.push_back("The header's \"" + std::string(row.written_key) + "\" value.");
    // The setter takes an unconverted handle, so CoerceValue decides which kinds are accepted and
    // words the error, rather than pybind11's own conversion.
    header.def_property(
        name.c_str(), [name](const Header& self) { return self.Get(name); },
        [name](Header& self, const py::handle& value) { self.Set(name, value); },
        docs.back().c_str());
  }
  // These properties have no setter and show the last read; a save refreshes them.
  header
      .def_property_readonly(
          "header_path", [](const Header& self) { return PathResult(self.file().header_path); },
          "Path of the header file that was read.")
      .def_property_readonly(
          "data_path",
          [](const Header& self) -> py::object {
            const auto& data_path = self.file().data_path;
            return data_path ? py::object(PathResult(*data_path)) : py::none();
          },
          "Path of the data file the header belongs to, or None when unknown.")
      .def_property_readonly(
          "header_offset", [](const Header& self) { return self.file().header_offset; },
          "The header's \"header offset\": bytes before the first sample (0 without one).")
      .def_property_readonly(
          "data_ignore_value",
          [](const Header& self) -> py::object {
            const auto& value = self.file().data_ignore_value;
            return value ? py::object(py::float_(*value)) : py::none();
          },
          "The header's \"data ignore value\", or None without one (or when it is no number).")
      .def_property_readonly(
          "fwhm",
          [](const Header& self) {
            // An array built from a size and a pointer, with no base object, copies the numbers.
            // Writing into it changes neither file_ nor the next array returned.
            const auto& fwhm = self.file().fwhm;
            return py::array_t<double>(static_cast<py::ssize_t>(fwhm.size()), fwhm.data());
          },
          "The header's \"fwhm\" as a new float64 array, empty without one.")
      .def_property_readonly(
          "bbl",
          [](const Header& self) {
            const auto& bbl = self.file().bbl;
            return py::array_t<double>(static_cast<py::ssize_t>(bbl.size()), bbl.data());
          },
          "The header's \"bbl\" (bad band list, 0 for a bad band) as a new float64 array, "
          "empty without one.")
      .def_property_readonly("entries", &Header::Entries,
                             "Every entry of the header as read: the key as written to the "
                             "value's text as written (braces and line breaks kept), the last "
                             "entry of a key; a read-only mapping.")
      .def("to_dict", &Header::ToDict,
           "The values as a new dict, with header_path and data_path; lists and arrays are "
           "copies.")
      .def(
          "save",
          [](py::object self, bool reset_scale_factor) {
            // Taking self as a Python object lets the method return that very object. Returning a
            // Header by value would give the caller a second, separate one.
            self.cast<Header&>().Save(reset_scale_factor);
            return self;
          },
          py::kw_only(), py::arg("reset_scale_factor") = false,
          R"(Merges the values into the header file and reads it again.

The rewrite is the library's: atomic, entries the library does not manage
and comment lines (";") kept as they were, after the managed ones, other
lines without "=" dropped, a managed key the header lacks added. The header
is read afresh under its lock and only the values changed here are put in;
when it then holds these values already, nothing is written. Changed values
are checked first (ValueError). A header that declares a reflectance scale
factor other than 1 when it is saved is refused (ValueError) unless
reset_scale_factor is true, since every rewritten header declares 1.
Returns this Header, holding the values read back.

On object storage (/vsis3/, /vsigs/, /vsiaz/) there is no lock: the header is
uploaded whole and the change counts as made only when the object read back
right after the upload holds it (OSError otherwise, saying that another
writer replaced it), but two writers of one object at once can overwrite
each other's changes.)")
      .def("__repr__", [](const Header& self) {
        return "<varnholt.Header " + std::string(py::repr(PathResult(self.file().header_path))) +
               ">";
      });

  module.def(
      "read_header",
      [](const py::object& path) { return Header(ReadHeaderFile(PathArgument(path))); },
      py::arg("path"),
      R"(Reads the ENVI header of a data file (or the header itself) into a Header.

FileNotFoundError when there is no such file or no header beside it;
ValueError when the header is not an ENVI header; OSError for other failures.)");

  module.def(
      "update_header",
      [](const py::object& path, bool reset_scale_factor, const py::kwargs& values) {
        // The assignments below change only this object in memory. When one keyword is refused,
        // the file is untouched, even if earlier keywords were already accepted.
        Header header(ReadHeaderFile(PathArgument(path)));
        for (const auto& item : values) {
          const std::string name = py::str(item.first);
          // Tested before Set(), whose error for an unknown name is an AttributeError; a call with
          // a wrong keyword raises TypeError in Python.
          if (!IsValueName(name)) {
            Raise("TypeError", "update_header() got an unexpected keyword argument '" + name +
                                   "'; the values are those of a Header, e.g. band_names");
          }
          header.Set(name, item.second);
        }
        header.Save(reset_scale_factor);
        return header;
      },
      py::arg("path"), py::kw_only(), py::arg("reset_scale_factor") = false,
      R"(Changes values of a header and rewrites it; returns the new Header.

update_header("scene.img", band_names=["Red", "Green", "NIR"], interleave="bil")
takes the values as keyword arguments named like Header's attributes and is
read_header(path), the assignments, then save(): the same checks, the same
atomic merge. On object storage two writers of one object at once can
overwrite each other's changes (see Header.save).)");
}

}  // namespace varnholt::python
