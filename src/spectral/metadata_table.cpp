/*
 * Turns a metadata table into CSV text and back, and keeps that text in a file whose path is
 * derived from the data file's. Composing goes through AppendRow and AppendField, which quote only
 * where needed; parsing goes through SplitRows, which undoes the quoting before ParseMetadataTable
 * checks the shape. The heading row fixes the width, and parsing refuses a row of another width,
 * so the functions that build tables pad rows with empty values. A rename reads the table, swaps
 * the name column and commits a replacement file. Joining turns rows back into key lists and
 * reuses TableOfKeyLists to merge the columns.
 */
#include "spectral/metadata_table.h"

#include <cerrno>
#include <map>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/read_only_file.h"

namespace varnholt {
namespace {

bool NeedsQuotes(std::string_view field) {
  // The emptiness test must come before front() and back(), which are undefined on an empty view.
  // Blanks count only at the ends: "a b" stays plain, " a" is quoted.
  return field.find_first_of(",\"\r\n") != std::string_view::npos ||
         (!field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
                             field.back() == '\t'));
}

void AppendField(std::string& out, std::string_view field) {
  if (!NeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // A quote inside the field is doubled, so a"b is written as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendRow(std::string& out, std::string_view first, const std::vector<std::string>& rest) {
  AppendField(out, first);
  for (const std::string& field : rest) {
    out += ',';
    AppendField(out, field);
  }
  out += '\n';
}

// The rows of a CSV text, fields unquoted.
bool SplitRows(std::string_view text, std::vector<std::vector<std::string>>& rows,
               std::vector<std::size_t>& lines, std::string& problem) {
  // Left in place, the mark would become part of the first heading, which would then not equal
  // "name".
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> row;
  std::string field;
  std::size_t line = 1;
  std::size_t row_line = 1;
  // `any` records that the row has begun even while `field` is empty, as after a comma or an
  // opening quote.
  bool quoted = false, any = false;
  std::size_t i = 0;
  const auto end_row = [&]() {
    row.push_back(std::move(field));
    // A moved-from string has an unspecified value, so it is cleared before reuse.
    field.clear();
    rows.push_back(std::move(row));
    lines.push_back(row_line);
    row.clear();
    any = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      ++i;
      continue;
    }
    // A quote opens quoting only while the field is still empty; after other characters, as in 5",
    // it is kept as text.
    if (c == '"' && field.empty()) {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      // CRLF counts as one line end; a CR or LF alone also ends a row.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
      row_line = ++line;
    } else {
      field += c;
      any = true;
    }
    ++i;
  }
  if (quoted) {
    problem = "line " + std::to_string(row_line) + ": a quoted field is not closed";
    return false;
  }
  // Takes a last row that lacks a line end. Text ending in "a," still gives two fields, while text
  // ending in LF adds no empty row.
  if (any || !field.empty()) end_row();
  return true;
}

}  // namespace

// Null means no such row or column. A column that exists but has no value for this spectrum gives
// a pointer to an empty string. The pointer refers into `rows`, so changing them can invalidate
// it.
const std::string* MetadataTable::Find(std::size_t row, std::string_view key) const {
  if (row >= rows.size()) return nullptr;
  for (std::size_t k = 0; k < keys.size() && k < rows[row].size(); ++k) {
    if (keys[k] == key) return &rows[row][k];
  }
  return nullptr;
}

std::string MetadataTablePath(const std::string& data_path) {
  const PathParts parts = SplitPath(data_path);
  const std::string name(parts.name);
  const std::size_t dot = name.rfind('.');
  // A leading dot is not taken as the start of an extension: ".lib" gives ".lib.metadata.csv", and
  // "a.b.sli" gives "a.b.metadata.csv".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return std::string(parts.directory) + stem + ".metadata.csv";
}

MetadataTable TableOfKeyLists(
    const std::vector<std::vector<std::pair<std::string, std::string>>>& lists) {
  MetadataTable table;
  std::map<std::string, std::size_t> column;
  const auto key_of = [](const std::string& key) {
    return key == kMetadataNameColumn ? std::string(kMetadataNameColumn) + " (in file)" : key;
  };
  for (const auto& list : lists) {
    for (const auto& [key, value] : list) {
      // emplace inserts only a key not met before, and the current key count is the index its
      // column is about to get.
      if (column.emplace(key_of(key), table.keys.size()).second) table.keys.push_back(key_of(key));
    }
  }
  for (const auto& list : lists) {
    std::vector<std::string> row(table.keys.size());
    // Tracks which keys were given, since an empty value may be a given one: "" followed by "x"
    // under one key yields "; x".
    std::vector<bool> set(table.keys.size(), false);
    for (const auto& [key, value] : list) {
      // The first pass entered every key, so this lookup never adds a column.
      const std::size_t k = column[key_of(key)];
      if (set[k]) {
        row[k] += "; " + value;
      } else {
        row[k] = value;
        set[k] = true;
      }
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

std::string ComposeMetadataTable(const std::vector<std::string>& names,
                                 const MetadataTable& table) {
  std::string text;
  AppendRow(text, kMetadataNameColumn, table.keys);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name without a row gets empty values, to keep the heading's width; rows beyond the last
    // name are not written.
    AppendRow(text, names[i],
              i < table.rows.size() ? table.rows[i] : std::vector<std::string>(table.keys.size()));
  }
  return text;
}

bool ParseMetadataTable(std::string_view text, std::vector<std::string>& names,
                        MetadataTable& table, std::string& problem) {
  names.clear();
  table = {};
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> lines;
  if (!SplitRows(text, rows, lines, problem)) return false;
  // Empty text has no rows and is refused here too.
  if (rows.empty() || rows[0].empty() || rows[0][0] != kMetadataNameColumn) {
    problem = "line 1: the first column is not 'name'";
    return false;
  }
  table.keys.assign(rows[0].begin() + 1, rows[0].end());
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Both counts include the name. A blank line is a row of one empty field, so it fails whenever
    // the heading has any key.
    if (rows[r].size() != rows[0].size()) {
      problem = "line " + std::to_string(lines[r]) + ": " + std::to_string(rows[r].size()) +
                " fields where the heading has " + std::to_string(rows[0].size());
      return false;
    }
    names.push_back(std::move(rows[r][0]));
    table.rows.emplace_back(std::make_move_iterator(rows[r].begin() + 1),
                            std::make_move_iterator(rows[r].end()));
  }
  return true;
}

Status ReadMetadataTable(const std::string& data_path, std::vector<std::string>& names,
                         MetadataTable& table, std::string& problem) {
  std::string text;
  if (const Status status = ReadWholeFile(MetadataTablePath(data_path), text, 1ull << 30);
      !status) {
    // A name longer than the system allows names no table (beside a data
    // file of 240 bytes or more).
    if (status.system_error == ENAMETOOLONG) return Status::Fail(Reason::kNoDataFile, ENOENT);
    return status;
  }
  // `problem` is set only by the parse; a failed read returns its own status and leaves it
  // untouched.
  if (!ParseMetadataTable(text, names, table, problem)) return Status::Fail(Reason::kBadRequest);
  return Status::Ok();
}

Status RenameMetadataRows(const std::string& data_path, const std::vector<std::string>& names,
                          bool& renamed) {
  renamed = false;
  std::vector<std::string> old_names;
  MetadataTable table;
  std::string problem;
  const Status read = ReadMetadataTable(data_path, old_names, table, problem);
  // Must precede the general failure test, because a missing table counts as success here.
  if (read.reason == Reason::kNoDataFile) return Status::Ok();
  if (!read) return read;
  if (old_names == names) return Status::Ok();
  // Checked before the replacement is opened, so a mismatch leaves the file alone.
  if (old_names.size() != names.size()) return Status::Fail(Reason::kBadRequest);
  Status status;
  const std::unique_ptr<AtomicFile> file =
      AtomicFile::Replace(MetadataTablePath(data_path), nullptr, status);
  if (file == nullptr) return status;
  file->Write(ComposeMetadataTable(names, table));
  if (!file->Commit()) return file->status();
  // Set only after the commit succeeds; an Ok with `renamed` false means nothing was written.
  renamed = true;
  return Status::Ok();
}

MetadataTable SelectRows(const MetadataTable& table, const std::vector<std::size_t>& chosen) {
  MetadataTable selected;
  selected.keys = table.keys;
  for (std::size_t i : chosen) {
    // An index past the last row gives empty values, so the result has one row per entry of
    // `chosen`; a repeated index repeats its row.
    selected.rows.push_back(i < table.rows.size() ? table.rows[i]
                                                  : std::vector<std::string>(table.keys.size()));
  }
  return selected;
}

MetadataTable JoinTables(const std::vector<MetadataTable>& tables) {
  std::vector<std::vector<std::pair<std::string, std::string>>> lists;
  for (const MetadataTable& table : tables) {
    for (const std::vector<std::string>& row : table.rows) {
      std::vector<std::pair<std::string, std::string>> list;
      // Empty values are passed on as well, so a column blank in every row survives. Tables with
      // keys A,B and B,C join to A,B,C, with C empty in the first table's rows.
      for (std::size_t k = 0; k < table.keys.size(); ++k) list.emplace_back(table.keys[k], row[k]);
      lists.push_back(std::move(list));
    }
  }
  MetadataTable joined = TableOfKeyLists(lists);
  return joined;
}

}  // namespace varnholt
