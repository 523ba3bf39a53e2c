// Workbook files made by tests: a minimal package of the spreadsheet format written with libzip,
// and the independent reader and writer (python3 with openpyxl) run at test time when installed.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace wbtest {

using Parts = std::map<std::string, std::string>;

// Writes the parts as a ZIP archive; false when libzip fails.
inline bool writeArchive(const std::string& path, const Parts& parts) {
  // An archive left from an earlier call goes first, so the new one holds these parts and no
  // others.
  std::filesystem::remove(path);
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) return false;
  for (const auto& [name, bytes] : parts) {
    // With the last argument 0 libzip neither copies nor frees the bytes. It reads them in
    // zip_close, so `parts` must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      // Drops the archive without writing it.
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

// Every part of an archive by name.
inline Parts readArchive(const std::string& path) {
  // An archive that cannot be opened gives an empty map, so a test that then asks for a part with
  // at() fails there.
  Parts parts;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) return parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    if (file != nullptr) {
      zip_fread(file, bytes.data(), bytes.size());
      zip_fclose(file);
    }
    // The name belongs to the open archive; the map key is a copy that outlives zip_close.
    parts[stat.name] = bytes;
  }
  zip_close(archive);
  return parts;
}

// One sheet for makeParts. The name is plain text that makeParts escapes, while sheetData is
// markup that goes into the part as it stands.
struct SheetSpec {
  std::string name;
  std::string sheetData;  // the content of <sheetData>
};

// A workbook with the sheets, the defined names (content of <definedNames>), the shared strings and
// a style sheet whose cell style 1 is a date ("yyyy-mm-dd") and style 2 a plain number.
inline Parts makeParts(const std::vector<SheetSpec>& sheets, const std::string& definedNames = "",
                       const std::vector<std::string>& sharedStrings = {}) {
  const std::string ns = "http://schemas.openxmlformats.org/";
  Parts parts;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types xmlns=\"" + ns +
      "package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"" + ns + "package/2006/relationships\">";
  std::string sheetList;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Sheet numbers start at 1 and tie four places together: the second sheet is sheet2.xml in the
    // content types, in the relationship rId2, in the sheet list and in the part's own name. The
    // order of `sheets` is thus the order in the workbook.
    const std::string n = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + ns +
            "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    std::string name;
    // The name goes into an attribute in double quotes. "&" and "'" are replaced, so "It's here"
    // becomes "It&apos;s here"; other characters are copied, and a name with "<" or a double quote
    // would not give well-formed XML.
    for (char c : sheets[i].name)
      name += c == '&' ? std::string("&amp;") : c == '\'' ? std::string("&apos;") : std::string(1, c);
    sheetList += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    // The dimension says A1 whatever the rows hold, so a reader that relied on it would miss the
    // cells beyond.
    parts["xl/worksheets/sheet" + n + ".xml"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + ns +
        "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
        "officeDocument/2006/relationships\"><dimension ref=\"A1\"/><sheetData>" + sheets[i].sheetData +
        "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/></worksheet>";
  }
  types += "</Types>";
  // The ids rIdS and rIdT cannot clash with the numbered ones of the sheets. One target is
  // relative to the folder of the workbook part and the other absolute from the package root, so
  // that a reader meets both forms.
  rels += "<Relationship Id=\"rIdS\" Type=\"" + ns +
          "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rIdT\" Type=\"" + ns +
          "officeDocument/2006/relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/></Relationships>";
  parts["[Content_Types].xml"] = types;
  // The way into the package: a reader finds the workbook part through this relationship.
  parts["_rels/.rels"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"" + ns +
                         "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                         "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                         "</Relationships>";
  parts["xl/_rels/workbook.xml.rels"] = rels;
  // The "r" prefix must be declared here because the entries in sheetList carry r:id. Without
  // defined names the whole element is left out, not written empty.
  parts["xl/workbook.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"" + ns +
                             "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                             "officeDocument/2006/relationships\"><workbookPr/><sheets>" + sheetList + "</sheets>" +
                             (definedNames.empty() ? "" : "<definedNames>" + definedNames + "</definedNames>") +
                             "</workbook>";
  // A cell's "s" attribute counts the xf entries from 0: s="1" takes the second, whose format 164
  // is the date format declared just before it.
  parts["xl/styles.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet xmlns=\"" + ns +
                           "spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                           "formatCode=\"yyyy\\-mm\\-dd\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/>"
                           "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"2\"/></cellXfs></styleSheet>";
  std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"" + ns + "spreadsheetml/2006/main\">";
  // The strings are inserted as markup, so a caller writes "&amp;" for "&". A string's place in
  // the vector is the index that cells of type "s" hold, and xml:space keeps blanks at its ends.
  for (const std::string& s : sharedStrings) strings += "<si><t xml:space=\"preserve\">" + s + "</t></si>";
  parts["xl/sharedStrings.xml"] = strings + "</sst>";
  return parts;
}

inline bool makeWorkbook(const std::string& path, const std::vector<SheetSpec>& sheets,
                         const std::string& definedNames = "", const std::vector<std::string>& sharedStrings = {}) {
  return writeArchive(path, makeParts(sheets, definedNames, sharedStrings));
}

// The python interpreter that has openpyxl (the system's first), or empty.
inline const std::string& pythonWithOpenpyxl() {
  // The static is set by the first call and kept for the process, so the interpreter is started
  // for the probe once and not in every test.
  static const std::string found = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      // The command ends with status 0 only when the interpreter exists and the import works; what
      // it prints either way is dropped.
      const std::string probe = std::string(candidate) + " -c 'import openpyxl' >/dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return found;
}
inline bool haveOpenpyxl() { return !pythonWithOpenpyxl().empty(); }

// Runs the python program with the arguments and answers its standard output (empty on failure,
// with ok false).
inline std::string runPython(const std::string& program, const std::vector<std::string>& args, bool& ok) {
  const auto folder = std::filesystem::temp_directory_path();
  // The process id keeps test programs that run side by side apart. Calls within one process reuse
  // the names, so they must come one after another.
  const std::string script = (folder / ("kivwb_" + std::to_string(::getpid()) + ".py")).string();
  const std::string output = script + ".out";
  {
    // The block ends the stream's life, which flushes and closes the script before the interpreter
    // opens it.
    std::ofstream out(script);
    out << program;
  }
  std::string command = pythonWithOpenpyxl() + " " + script;
  // The quotes keep a path with blanks together as one argument for the shell.
  for (const std::string& arg : args) command += " '" + arg + "'";
  // The two streams go to separate files, so that a warning cannot slip into output that a test
  // compares literally.
  command += " > " + output + " 2> " + output + ".err";
  ok = std::system(command.c_str()) == 0;
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  // Warnings on the error stream are shown only when the program failed.
  if (!ok) text << std::ifstream(output + ".err").rdbuf();
  for (const std::string& name : {script, output, output + ".err"}) std::filesystem::remove(name);
  return text.str();
}

// A python program that prints every non-empty cell of every sheet of the workbook argv[1] as
// "sheet!A1<tab>type<tab>value" (type n, s, b, d, f or e; numbers with repr), and the defined names.
inline const char* DumpCellsProgram = R"(
import sys, openpyxl, datetime
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            if isinstance(v, bool):
                t, s = 'b', str(v)
            elif isinstance(v, (int, float)):
                t, s = 'n', repr(float(v))
            elif isinstance(v, datetime.datetime):
                t, s = 'd', v.isoformat()
            elif isinstance(v, str) and c.data_type == 'f':
                t, s = 'f', v
            elif isinstance(v, str) and c.data_type == 'e':
                t, s = 'e', v
            else:
                t, s = 's', v
            print(ws.title + '!' + c.coordinate + '\t' + t + '\t' + s)
names = wb.defined_names
items = names.items() if hasattr(names, 'items') else [(n.name, n) for n in names.definedName]
for name, dn in sorted(items):
    print('name\t' + name + '\t' + dn.attr_text)
)";

}  // namespace wbtest
