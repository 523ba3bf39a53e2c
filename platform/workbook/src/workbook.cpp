// The workbook: its parts found through the package relationships, the sheets by name, the defined
// names, the shared strings and the date styles; cells read and written through the sheets.
#include "kivwb/workbook.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

#include "cell_reference.h"
#include "cell_text.h"
#include "sheet_cells.h"
#include "xml_part.h"
#include "zip_archive.h"

namespace kivwb {

namespace {

// The reader holds several bytes for each unpacked byte of a part: parts are read up to 256 MiB
// each and 512 MiB together, which a shared machine can hold.
std::atomic<std::uint64_t> partSizeLimit{std::uint64_t(256) << 20};
// Read once, when a workbook is constructed, as its starting allowance; the part limit is read
// again at each load. A new value here therefore affects workbooks opened later and leaves the
// open ones alone.
std::atomic<std::uint64_t> archiveSizeLimit{std::uint64_t(512) << 20};

// Compares sheet names and defined names. ASCII letters match in either case; all other bytes,
// those of non-ASCII letters included, must be identical.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Setting bit 0x20 folds 'K' (0x4B) onto 'k' (0x6B). The range test is needed because the same
    // bit also joins pairs that are no letters, such as '@' (0x40) and '`' (0x60).
    if (x != y && !(x < 0x80 && y < 0x80 && (x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z'))
      return false;
  }
  return true;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The archive name of a relationship target: relative to the folder of the source part, or
// absolute from the package root; "." and ".." segments resolved (never above the root).
std::string resolveTarget(const std::string& sourcePart, std::string_view target) {
  // For the source "xl/worksheets/sheet1.xml" and the target "../sharedStrings.xml" the list
  // starts as xl, worksheets; ".." removes worksheets, and the result is "xl/sharedStrings.xml".
  std::vector<std::string> segments;
  if (target.empty() || target.front() != '/') {
    std::string_view folder = sourcePart;
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
    std::size_t start = 0;
    while (start < folder.size()) {
      // find answers npos when no slash is left; the minimum turns that into the end of the text,
      // so the last segment needs no case of its own.
      const std::size_t end = std::min(folder.find('/', start), folder.size());
      segments.emplace_back(folder.substr(start, end - start));
      start = end + 1;
    }
  }
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string_view segment = target.substr(start, end - start);
    if (segment == "..") {
      // A ".." with nothing left to remove is ignored, which is what keeps the name from climbing
      // above the package root.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.emplace_back(segment);
    }
    start = end + 1;
  }
  std::string name;
  // The parts are joined without a leading slash, the form in which the archive is asked for them,
  // also when the target was absolute.
  for (const std::string& segment : segments) name += (name.empty() ? "" : "/") + segment;
  return name;
}

// The relationships of a part stand in a "_rels" folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels", and "workbook.xml" at the root gives "_rels/workbook.xml.rels".
std::string relationshipsPart(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

// Accepts digits alone, up to the end of the text. Null, empty, signed or overflowing text answers
// false, so an attribute that is absent can be passed straight in.
bool parseUnsigned(const char* text, std::size_t& value) {
  if (text == nullptr) return false;
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// Reads a number without regard to the locale, so the decimal sign is always a point. White space
// around it is dropped first, as an XML part may be laid out with line breaks inside an element.
bool parseDouble(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\n' || *begin == '\r' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t')) --end;
  // from_chars takes a leading minus but no plus, so the plus is stepped over here.
  if (begin < end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() && result.ptr == end && begin != end;
}

struct Relationship {
  std::string type;
  // Already resolved against the source part, so it can be used as an archive name.
  std::string target;
  // Points into the parsed document and is valid only while that document lives.
  KivXmlElementI* element;
};

// Shared strings may be reached by index only through this many entries.
constexpr std::size_t NoString = std::size_t(-1);

// A control character written as the escape "_xHHHH_", and "_x" that would read as one. A carriage
// return is escaped too: XML readers turn a raw one into a line feed.
void appendEscapedText(std::string& out, std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Looks for an underscore, an x and another underscore six places on. The text "_x0041_" would
    // be read back as "A"; escaping its first underscore gives "_x005F_x0041_", which is read back
    // as the original text.
    const bool looksEscaped = c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_';
    if ((c < 0x20 && c != '\t' && c != '\n') || looksEscaped) {
      const unsigned code = looksEscaped ? '_' : c;
      out += "_x00";
      // The code is below 0x80, so the two zeros already written and two more digits make up the
      // four: a carriage return (0x0D) becomes "_x000D_", an underscore (0x5F) "_x005F_".
      out += hex[code >> 4];
      out += hex[code & 15];
      out += '_';
      continue;
    }
    out.push_back(char(c));
  }
}

// Valid UTF-8 as it is; any other byte becomes U+FFFD, so that the part stays well-formed.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. A continuation byte standing alone, or a
    // byte from 0xF8 up, gives 0 and is treated as invalid.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // 0xC0 and 0xC1 could only start a two-byte form of an ASCII character, which UTF-8 forbids.
    if (valid && length == 2 && c < 0xC2) valid = false;
    if (valid && length == 3) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one from 0xA0 up
      // would be a surrogate (U+D800 to U+DFFF).
      valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (valid && length == 4) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      // Rules out overlong forms after 0xF0 and values above U+10FFFF, the end of Unicode.
      valid = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, not by the length the lead byte promised, so a good character after
      // a broken sequence survives: E2 82 41 becomes two replacement characters and then "A".
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// Changes the attribute in place when the element has it. Appending a second one of the same name
// would make the part ill-formed.
void setAttribute(KivXmlElement& element, const char* name, const char* value) {
  if (KivXmlAttributeI* attribute = element.getAttribute(name)) {
    attribute->setValue(value);
  } else {
    element.appendAttribute(new KivXmlAttribute(name, value));
  }
}

// Removes the children the test picks (destroyed); the others keep their order.
template <class Test>
void removeChildren(KivXmlElementI* parent, Test test) {
  auto* element = dynamic_cast<KivXmlElement*>(parent);
  if (element == nullptr) return;
  std::vector<KivXmlNodeI*> children;
  // All children are taken out first and the kept ones added again, so the list is not changed
  // while it is being walked. From here until it is added back or deleted, a child belongs to this
  // function.
  takeChildren(*element, children);
  for (KivXmlNodeI* child : children) {
    if (test(child)) {
      delete child;
    } else {
      element->addChild(child);
    }
  }
}

}  // namespace

struct Workbook::Impl {
  struct Sheet {
    std::string name;
    std::string part;  // empty for a sheet that is no worksheet (a chart sheet)
    std::unique_ptr<SheetCells> cells;
  };
  // A defined name. The same name may occur several times with different sheets; resolve() picks
  // among them.
  struct Name {
    std::string name;
    long sheet;  // -1 for a name of the workbook
    std::string formula;
  };

  explicit Impl(const std::string& file) : path(file), zip(file) {}

  // The work on a part; memory that cannot be had for it makes the workbook one that cannot be read.
  template <class Work>
  static auto held(const std::string& part, Work work) -> decltype(work()) {
    try {
      return work();
    } catch (const std::bad_alloc&) {
      throw WorkbookError(ErrorCode::Damaged, "the part " + part + " is too large to be held in memory");
    } catch (const std::length_error&) {
      throw WorkbookError(ErrorCode::Damaged, "the part " + part + " is too large to be held in memory");
    }
  }

  // Reads and parses a part, within the limit for one part and what is left of the allowance for
  // the whole archive. The answer is null when the archive reader reports that there was nothing
  // to read, so callers passing `optional` must test for it.
  std::unique_ptr<KivXmlDocument> load(const std::string& part, bool optional = false) {
    return held(part, [&]() -> std::unique_ptr<KivXmlDocument> {
      std::string bytes;
      if (!zip.read(part, bytes, partSizeLimit.load(), remaining, optional)) return nullptr;
      return parsePart(part, std::move(bytes));
    });
  }

  // Lists the relationships of a part and, as a side effect, enters their targets in `ids`. A null
  // document, from an optional part that is absent, gives an empty list.
  std::vector<Relationship> relationships(KivXmlDocument* document, const std::string& part) {
    std::vector<Relationship> found;
    if (document == nullptr) return found;
    forEachChild(document->getRootElement(), [&](KivXmlNodeI* node) {
      if (!isElement(node, "Relationship")) return;
      auto* element = static_cast<KivXmlElementI*>(node);
      const char* type = attributeValue(element, "Type");
      const char* target = attributeValue(element, "Target");
      const char* mode = attributeValue(element, "TargetMode");
      // An external target lies outside the package, so it must not be resolved to an archive
      // name.
      if (type == nullptr || target == nullptr || (mode != nullptr && std::strcmp(mode, "External") == 0)) return;
      found.push_back(Relationship{type, resolveTarget(part, target), element});
      found.back().type = type;
      // The identifier is kept in the target's place for lookups by id.
      const char* id = attributeValue(element, "Id");
      ids[id != nullptr ? id : ""] = found.back().target;
    });
    return found;
  }

  // Follows the package from its root to the workbook part and on to the parts that one names. The
  // order matters: the relationships must be known before the sheet list, which refers to them by
  // identifier, and the sheets before the active tab can be checked against their number. Sheet
  // contents are left for cells() to load.
  void open() {
    auto packageRels = load("_rels/.rels");
    for (const Relationship& rel : relationships(packageRels.get(), "")) {
      // Only the end of the type is compared, because the transitional and strict forms of the
      // format use different prefixes before the same last word.
      if (endsWith(rel.type, "/officeDocument")) {
        workbookPart = rel.target;
        break;
      }
    }
    if (workbookPart.empty()) throw WorkbookError(ErrorCode::Damaged, "the package names no workbook part");
    workbookRelsPart = relationshipsPart(workbookPart);
    workbookRels = load(workbookRelsPart, true);
    // Identifiers are unique only within one relationships part. Without this, one such as "rId1"
    // from the package's own relationships could answer for a sheet.
    ids.clear();
    std::string sharedStringsPart, stylesPart;
    for (const Relationship& rel : relationships(workbookRels.get(), workbookPart)) {
      if (endsWith(rel.type, "/sharedStrings")) sharedStringsPart = rel.target;
      if (endsWith(rel.type, "/styles")) stylesPart = rel.target;
      if (endsWith(rel.type, "/calcChain")) calcChainPart = rel.target;
      if (endsWith(rel.type, "/worksheet")) worksheets.push_back(rel.target);
    }
    workbook = load(workbookPart);
    KivXmlElementI* root = workbook->getRootElement();
    if (KivXmlElementI* properties = childElement(root, "workbookPr")) {
      const char* system = attributeValue(properties, "date1904");
      date1904 = system != nullptr && (std::strcmp(system, "1") == 0 || std::strcmp(system, "true") == 0);
    }
    if (KivXmlElementI* sheetList = childElement(root, "sheets")) {
      forEachChild(sheetList, [&](KivXmlNodeI* node) {
        if (!isElement(node, "sheet")) return;
        auto* element = static_cast<KivXmlElementI*>(node);
        const char* name = attributeValue(element, "name");
        const char* id = attributeValue(element, "id");
        Sheet sheet{name != nullptr ? name : "", "", nullptr};
        auto target = id != nullptr ? ids.find(id) : ids.end();
        // The target must also be among the worksheets. A chart sheet has a valid relationship
        // too, but its part must stay empty so that cells() and block() refuse it.
        if (target != ids.end() && std::find(worksheets.begin(), worksheets.end(), target->second) != worksheets.end())
          sheet.part = target->second;
        // Sheets without cells are added as well, since the active tab and the local sheet of a
        // defined name are positions in this full list.
        sheets.push_back(std::move(sheet));
      });
    }
    if (KivXmlElementI* views = childElement(root, "bookViews")) {
      if (KivXmlElementI* view = childElement(views, "workbookView")) {
        std::size_t tab = 0;
        // A tab that is missing, unreadable or beyond the list leaves the first sheet active.
        if (parseUnsigned(attributeValue(view, "activeTab"), tab) && tab < sheets.size()) activeSheet = tab;
      }
    }
    if (KivXmlElementI* list = childElement(root, "definedNames")) {
      forEachChild(list, [&](KivXmlNodeI* node) {
        if (!isElement(node, "definedName")) return;
        auto* element = static_cast<KivXmlElementI*>(node);
        const char* name = attributeValue(element, "name");
        std::size_t local = 0;
        const bool isLocal = parseUnsigned(attributeValue(element, "localSheetId"), local);
        Name entry{name != nullptr ? name : "", isLocal ? long(local) : -1, {}};
        appendText(element, entry.formula, false);
        names.push_back(std::move(entry));
      });
    }
    if (!sharedStringsPart.empty()) readSharedStrings(sharedStringsPart);
    if (!stylesPart.empty()) readStyles(stylesPart);
  }

  void readSharedStrings(const std::string& part) {
    auto document = load(part, true);
    if (document == nullptr) return;
    forEachChild(document->getRootElement(), [&](KivXmlNodeI* node) {
      if (!isElement(node, "si")) return;
      std::string text;
      // Phonetic runs are a reading aid, not part of the text.
      appendRichText(static_cast<KivXmlElementI*>(node), text);
      // One entry is added for each "si", even an empty one: cells refer to the strings by
      // position, and a skipped entry would shift all that follow.
      sharedStrings.push_back(decodeEscapes(std::move(text)));
    });
  }

  // Works out for each cell style whether it shows a date. The custom format codes are gathered
  // first, as the styles refer to them by number.
  void readStyles(const std::string& part) {
    auto document = load(part, true);
    if (document == nullptr) return;
    KivXmlElementI* root = document->getRootElement();
    std::map<std::size_t, std::string> codes;
    if (KivXmlElementI* formats = childElement(root, "numFmts")) {
      forEachChild(formats, [&](KivXmlNodeI* node) {
        if (!isElement(node, "numFmt")) return;
        auto* element = static_cast<KivXmlElementI*>(node);
        std::size_t id = 0;
        const char* code = attributeValue(element, "formatCode");
        if (parseUnsigned(attributeValue(element, "numFmtId"), id) && code != nullptr) codes[id] = code;
      });
    }
    if (KivXmlElementI* styles = childElement(root, "cellXfs")) {
      forEachChild(styles, [&](KivXmlNodeI* node) {
        if (!isElement(node, "xf")) return;
        std::size_t id = 0;
        parseUnsigned(attributeValue(static_cast<KivXmlElementI*>(node), "numFmtId"), id);
        const auto code = codes.find(id);
        // One entry for each "xf", in order, because the "s" of a cell is a position in this list.
        // The number is capped at 1000 before it is narrowed to int, so a huge one cannot wrap
        // round to a small format number.
        dateStyles.push_back(
            isDateFormat(int(std::min<std::size_t>(id, 1000)), code != codes.end() ? code->second.c_str() : nullptr));
      });
    }
  }

  // Loads the sheet on first use and keeps it, so that edits gather in one place until save(). The
  // reference stays valid afterwards, since the list of sheets does not grow once open() is done.
  SheetCells& cells(std::size_t sheet) {
    Sheet& entry = sheets.at(sheet);
    if (entry.cells == nullptr) {
      if (entry.part.empty())
        throw WorkbookError(ErrorCode::UnknownRange, "the sheet " + entry.name + " holds no cells");
      auto document = load(entry.part);
      entry.cells = held(entry.part, [&] { return std::make_unique<SheetCells>(entry.part, std::move(document)); });
    }
    return *entry.cells;
  }

  long findSheet(std::string_view name) const {
    for (std::size_t i = 0; i < sheets.size(); ++i)
      if (equalNoCase(sheets[i].name, name)) return long(i);
    return -1;
  }

  // The single block of a reference text, on the sheet it names or on `defaultSheet`.
  std::optional<Area> block(std::string_view text, long defaultSheet) {
    // No value means that the text is not a reference at all, and resolve() may then try it as a
    // defined name. Text that is a reference but cannot be used throws instead.
    const auto blocks = parseBlocks(text);
    if (!blocks) return std::nullopt;
    if (blocks->size() != 1) throw WorkbookError(ErrorCode::Discontiguous, std::string(text));
    const BlockReference& ref = blocks->front();
    const long sheet = ref.hasSheet ? findSheet(ref.sheet) : defaultSheet;
    if (sheet < 0 || sheets[std::size_t(sheet)].part.empty())
      throw WorkbookError(ErrorCode::UnknownRange, std::string(text));
    Area area;
    area.sheet = std::size_t(sheet);
    area.firstRow = ref.first.row;
    area.firstColumn = ref.first.column;
    // Both ends belong to the block: B2:C4 spans rows 2 to 4 and columns 2 to 3, so it has 3 rows
    // and 2 columns.
    area.rows = ref.last.row - ref.first.row + 1;
    area.columns = ref.last.column - ref.first.column + 1;
    return area;
  }

  Area resolve(std::string_view text) {
    if (sheets.empty()) throw WorkbookError(ErrorCode::UnknownRange, std::string(text));
    // References are tried before names, so text that reads as a cell position is never looked up
    // among the names.
    if (auto area = block(text, long(activeSheet))) return *area;
    std::string sheetName;
    bool hasSheet = false;
    std::string_view name;
    splitSheet(text, sheetName, hasSheet, name);
    const long sheet = hasSheet ? findSheet(sheetName) : -1;
    if (hasSheet && sheet < 0) throw WorkbookError(ErrorCode::UnknownRange, std::string(text));
    const Name* found = nullptr;
    for (const Name& entry : names) {
      if (!equalNoCase(entry.name, name)) continue;
      // With a sheet given, only a name local to that sheet matches. Without one, a name local to
      // the active sheet wins wherever it stands in the list: it replaces a workbook name found
      // earlier, while a workbook name is taken only when nothing has been found yet.
      if (hasSheet ? entry.sheet == sheet : (entry.sheet == long(activeSheet) || (entry.sheet < 0 && found == nullptr)))
        found = &entry;
    }
    if (found == nullptr) throw WorkbookError(ErrorCode::UnknownRange, std::string(text));
    std::string_view formula = found->formula;
    while (!formula.empty() && (formula.front() == '=' || formula.front() == ' ')) formula.remove_prefix(1);
    // A formula that names no sheet is read on the sheet the name is local to, or on the active
    // one for a workbook name.
    const long home = found->sheet >= 0 ? found->sheet : long(activeSheet);
    // The formula must itself be a single block. One that calls a function or refers to another
    // name yields no block and ends in UnknownRange below.
    if (auto area = block(formula, home)) return *area;
    throw WorkbookError(ErrorCode::UnknownRange, std::string(text));
  }

  // Turns a cell element into a value by its "t" attribute. A null cell, one without content or
  // one of an unknown type comes back with the default kind.
  CellValue value(const KivXmlElementI* cell) const {
    CellValue result;
    if (cell == nullptr) return result;
    const char* type = attributeValue(cell, "t");
    const KivXmlElementI* v = childElement(cell, "v");
    std::string text;
    // Must come before the test for "v": an inline string keeps its text under "is" and would
    // otherwise count as having no content.
    if (type != nullptr && std::strcmp(type, "inlineStr") == 0) {
      if (const KivXmlElementI* is = childElement(cell, "is")) appendRichText(is, text);
      result.kind = CellKind::Text;
      result.text = decodeEscapes(std::move(text));
      return result;
    }
    if (v == nullptr) return result;
    appendText(v, text, false);
    if (type == nullptr || std::strcmp(type, "n") == 0) {
      if (!parseDouble(text, result.number)) return result;
      result.kind = CellKind::Number;
      std::size_t style = 0;
      if (parseUnsigned(attributeValue(cell, "s"), style) && style < dateStyles.size() && dateStyles[style]) {
        result.date = true;
        // Day 0 of the 1904 system is 1 January 1904, which is serial 1462 in the 1900 system.
        // Adding the difference lets callers see dates in one system only.
        if (date1904) result.number += 1462;
      }
    } else if (std::strcmp(type, "s") == 0) {
      std::size_t index = NoString;
      // The bounds are checked while the index is still a double, because converting a negative or
      // too large double to an integer is undefined. An index outside the list gives an empty
      // text.
      if (parseDouble(text, result.number) && result.number >= 0 && result.number < double(sharedStrings.size()))
        index = std::size_t(result.number);
      result.number = 0;
      result.kind = CellKind::Text;
      if (index != NoString) result.text = sharedStrings[index];
    } else if (std::strcmp(type, "str") == 0) {
      result.kind = CellKind::Text;
      result.text = decodeEscapes(std::move(text));
    } else if (std::strcmp(type, "b") == 0) {
      double flag = 0;
      result.kind = CellKind::Boolean;
      result.number = parseDouble(text, flag) && flag != 0 ? 1 : 0;
    } else if (std::strcmp(type, "e") == 0) {
      result.kind = CellKind::Error;
      result.text = std::move(text);
    } else if (std::strcmp(type, "d") == 0) {
      if (const auto serial = textToSerial(text)) {
        result.kind = CellKind::Number;
        result.date = true;
        result.number = *serial;
      }
    }
    return result;
  }

  // Fills a cell element that has been reset, so an empty value needs nothing more: the cell keeps
  // its position and style and has no content.
  static void makeCell(const CellValue& value, KivXmlElement& cell) {
    switch (value.kind) {
      case CellKind::Empty:
        return;
      case CellKind::Number:
        // Infinity and NaN have no number form in a cell, so they are stored as an error and are
        // read back as one.
        if (!std::isfinite(value.number)) {
          setAttribute(cell, "t", "e");
          addValue(cell, "#NUM!");
          return;
        }
        // A negative zero keeps its sign.
        addValue(cell, value.number == 0 && std::signbit(value.number) ? "-0" : formatNumber(value.number));
        return;
      case CellKind::Boolean:
        setAttribute(cell, "t", "b");
        addValue(cell, value.number != 0 ? "1" : "0");
        return;
      case CellKind::Error:
        setAttribute(cell, "t", "e");
        addValue(cell, validUtf8(value.text));
        return;
      case CellKind::Text: {
        // The text goes into the cell itself. The shared strings part is thus never rewritten, and
        // the indexes held by other cells stay right.
        setAttribute(cell, "t", "inlineStr");
        std::string text;
        // Escaping also turns a zero byte into "_x0000_", so the c_str() handed to the text node
        // below is not cut short.
        appendEscapedText(text, validUtf8(value.text));
        auto* is = new KivXmlElement("is");
        cell.addChild(is);
        auto* t = new KivXmlElement("t");
        is->addChild(t);
        if (!text.empty() &&
            (text.front() == ' ' || text.back() == ' ' || text.find_first_of("\t\n\r") != std::string::npos))
          t->appendAttribute(new KivXmlAttribute("xml:space", "preserve"));
        // An empty text still leaves "is" and "t" behind, and so is read back as an empty text and
        // not as an empty cell.
        if (!text.empty()) {
          auto* node = new KivXmlText;
          node->setText(text.c_str());
          t->addChild(node);
        }
        return;
      }
    }
  }

  static void addValue(KivXmlElement& cell, const std::string& text) {
    auto* v = new KivXmlElement("v");
    cell.addChild(v);
    auto* node = new KivXmlText;
    node->setText(text.c_str());
    v->addChild(node);
  }

  // After a formula was overwritten the calculation chain is wrong: it goes, with its relationship
  // and content type; and every formula is computed again when the workbook is next opened.
  void prepareWorkbookPart() {
    KivXmlElementI* root = workbook->getRootElement();
    // The chain is dropped only when a formula was overwritten; with the formulas intact it still
    // lists the right cells.
    if (formulasRemoved && !calcChainPart.empty() && zip.has(calcChainPart)) {
      zip.remove(calcChainPart);
      if (workbookRels != nullptr) {
        removeChildren(workbookRels->getRootElement(), [](KivXmlNodeI* node) {
          const char* type =
              isElement(node, "Relationship") ? attributeValue(static_cast<KivXmlElementI*>(node), "Type") : nullptr;
          return type != nullptr && endsWith(type, "/calcChain");
        });
        zip.replace(workbookRelsPart, writePart(*workbookRels));
      }
      if (auto types = load("[Content_Types].xml", true)) {
        // The content types list names parts from the package root with a leading slash, while
        // archive names have none: "xl/calcChain.xml" is looked for as "/xl/calcChain.xml".
        const std::string partName = "/" + calcChainPart;
        removeChildren(types->getRootElement(), [&](KivXmlNodeI* node) {
          const char* name =
              isElement(node, "Override") ? attributeValue(static_cast<KivXmlElementI*>(node), "PartName") : nullptr;
          return name != nullptr && partName == name;
        });
        zip.replace("[Content_Types].xml", writePart(*types));
      }
      // Forgetting the name keeps a later save from removing the chain again.
      calcChainPart.clear();
    }
    auto* calc = dynamic_cast<KivXmlElement*>(childElement(root, "calcPr"));
    if (calc == nullptr) {
      // Its place in the workbook part is after the defined names (or what comes before them).
      KivXmlElementI* before = nullptr;
      // The names stand in the order the schema gives these elements, so the last one present is
      // the right neighbour: with "sheets" and "definedNames" there, "calcPr" goes after
      // "definedNames". Out of place, it would break the schema.
      for (const char* name : {"sheets", "functionGroups", "externalReferences", "definedNames"})
        if (KivXmlElementI* found = childElement(root, name)) before = found;
      if (before == nullptr) throw WorkbookError(ErrorCode::Damaged, "the workbook part has no sheets");
      calc = new KivXmlElement("calcPr");
      root->insertAfter(calc, before);
    }
    setAttribute(*calc, "fullCalcOnLoad", "1");
    zip.replace(workbookPart, writePart(*workbook));
  }

  std::string path;
  ZipArchive zip;
  // What the parts still to be read may unpack to together.
  std::uint64_t remaining = archiveSizeLimit.load();
  std::string workbookPart;
  std::string workbookRelsPart;
  std::string calcChainPart;
  std::unique_ptr<KivXmlDocument> workbook;
  // Null when the workbook has no relationships part.
  std::unique_ptr<KivXmlDocument> workbookRels;
  // Targets by relationship identifier, filled by relationships(); after open() it holds those of
  // the workbook part.
  std::map<std::string, std::string> ids;
  std::vector<std::string> worksheets;
  std::vector<Sheet> sheets;
  std::vector<Name> names;
  std::size_t activeSheet = 0;
  std::vector<std::string> sharedStrings;
  std::vector<bool> dateStyles;
  bool date1904 = false;
  // Set by Workbook::write and read when the workbook part is prepared for saving.
  bool formulasRemoved = false;
};

Workbook::Workbook(const std::string& path) : impl_(std::make_unique<Impl>(path)) { impl_->open(); }

Workbook::~Workbook() = default;

const std::string& Workbook::path() const { return impl_->path; }

// Answers true when the file may not be written by this process, or when a lock file lies beside
// it. For "/data/a.xlsx" the locks are "/data/~$a.xlsx" and "/data/.~lock.a.xlsx#".
bool Workbook::isReadOnly() const {
  const std::string& path = impl_->path;
  if (::access(path.c_str(), W_OK) != 0) return true;
  const std::size_t slash = path.rfind('/');
  // The folder keeps its slash, and is empty for a bare file name, so the lock names can be joined
  // without a separate case.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // The lock files other spreadsheet programs leave beside a workbook they have open.
  for (const std::string& lock : {folder + "~$" + file, folder + ".~lock." + file + "#"})
    if (::access(lock.c_str(), F_OK) == 0) return true;
  return false;
}

std::size_t Workbook::sheetCount() const { return impl_->sheets.size(); }

const std::string& Workbook::sheetName(std::size_t sheet) const { return impl_->sheets.at(sheet).name; }

Area Workbook::resolve(std::string_view text) {
  Area area = impl_->resolve(text);
  // Loads the sheet at once, so a damaged or oversized part is reported here and not at the first
  // read of a cell.
  impl_->cells(area.sheet);
  return area;
}

bool Workbook::hasFormula(const Area& area) {
  bool found = false;
  impl_->cells(area.sheet)
      .visit(area.firstRow, area.firstColumn, area.rows, area.columns,
             [&](std::uint32_t, std::uint32_t, const KivXmlElementI* cell) {
               if (!found && cell != nullptr && childElement(cell, "f") != nullptr) found = true;
             });
  return found;
}

CellValue Workbook::cell(const Area& area, std::uint32_t row, std::uint32_t column) {
  // Positions are offsets within the area. One outside it gives a default value, even if the sheet
  // has a cell there.
  if (row >= area.rows || column >= area.columns) return {};
  return impl_->value(impl_->cells(area.sheet).find(area.firstRow + row, area.firstColumn + column));
}

void Workbook::read(const Area& area, const std::function<void(std::size_t, const CellValue&)>& visit) {
  const std::size_t columns = area.columns;
  impl_->cells(area.sheet)
      .visit(area.firstRow, area.firstColumn, area.rows, area.columns,
             [&](std::uint32_t i, std::uint32_t j, const KivXmlElementI* cell) {
               // The index counts row by row, as write() does: in an area 3 columns wide, row 1
               // and column 2 give 1 * 3 + 2 = 5.
               visit(std::size_t(i) * columns + j, impl_->value(cell));
             });
}

void Workbook::write(const Area& area, const std::vector<CellValue>& values) {
  // Surplus values are ignored, and cells left without a value are cleared: three values written
  // to a 2 by 2 area empty its last cell.
  const std::size_t count = std::min(values.size(), area.cells());
  const bool formula = impl_->cells(area.sheet)
                           .write(area.firstRow, area.firstColumn, area.rows, area.columns, count,
                                  [&](std::size_t index, KivXmlElement& cell) { Impl::makeCell(values[index], cell); });
  // Gathered over all writes, so a later one that meets no formula does not undo what an earlier
  // one reported.
  impl_->formulasRemoved |= formula;
}

// Hands the changed sheets to the archive, then the workbook part, and commits them together. With
// no sheet changed the file is not touched.
void Workbook::save() {
  bool changed = false;
  for (Impl::Sheet& sheet : impl_->sheets) {
    if (sheet.cells == nullptr || !sheet.cells->isChanged()) continue;
    impl_->zip.replace(sheet.part, sheet.cells->text());
    changed = true;
  }
  if (!changed) return;
  impl_->prepareWorkbookPart();
  // The sheets are marked saved only after this returns. If it throws, they still count as changed
  // and the next save() writes them again.
  impl_->zip.commit();
  for (Impl::Sheet& sheet : impl_->sheets)
    if (sheet.cells != nullptr) sheet.cells->markSaved();
}

// Takes effect at the next load of a part, also in workbooks already open, whose sheets may not
// have been read yet.
void Workbook::setPartSizeLimit(std::uint64_t bytes) { partSizeLimit.store(bytes); }

void Workbook::setArchiveSizeLimit(std::uint64_t bytes) { archiveSizeLimit.store(bytes); }

}  // namespace kivwb
