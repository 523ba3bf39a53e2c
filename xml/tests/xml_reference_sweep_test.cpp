// Generated documents read by our parser and by Python's expat (xml_reference.py, run from here so
// that the reference is computed afresh by an independent reader): the verdict, the named error,
// and the tree. Every document that reads is written and read back, by us and by expat.
//
// Our tree is brought to expat's view before the comparison, only where our reading rules differ
// from XML 1.0 on purpose: line ends are not normalised in texts (expat turns CR LF and CR into
// LF), white space in attribute values is not normalised (expat turns tab, LF and CR into blanks),
// character references outside 33..127 stay reference nodes in content and stay as written in
// attribute values (expat gives the character).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kivxml/xml_utf8.h"
#include "xml_test_support.h"

namespace xml_reference_sweep_test {

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 1) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string escape(const std::string& bytes) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b > 0x20 && b < 0x7F && b != '%' && b != ':') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

std::string runPython(const std::string& arguments) {
  const std::string command = std::string(KIV_XML_PYTHON) + " " + KIV_XML_REFERENCE + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char piece[65536];
  for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) out.append(piece, got);
  pclose(pipe);
  return out;
}

// Line ends as XML 1.0 reads them.
std::string normalisedLineEnds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string utf8Of(long long code) {
  std::string out;
  if (code >= 0 && code <= 0x10FFFF) KivXmlAppendUtf8(out, static_cast<char32_t>(code));
  return out;
}

// An attribute value as XML 1.0 reads it: line ends normalised, white space as blanks, and the
// numeric references our parser kept as written resolved.
std::string attributeAsXml(const char* value, bool resolveReferences) {
  std::string text = normalisedLineEnds(value != nullptr ? value : "");
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n') {
      out.push_back(' ');
      continue;
    }
    if (resolveReferences && c == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      const bool hex = i + 2 < text.size() && text[i + 2] == 'x';
      const std::size_t from = i + (hex ? 3 : 2);
      const std::size_t semi = text.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789", from);
      if (semi != std::string::npos && semi > from && text[semi] == ';') {
        out += utf8Of(std::strtoll(text.substr(from, semi - from).c_str(), nullptr, hex ? 16 : 10));
        i = semi;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Whether an element's children are written one a line, so that its blank texts may be the layout.
bool laidOut(const KivXmlElementI& element) {
  if (element.isSpacePreserved()) return false;
  KivXmlNodeIterator children(element.getChildren());
  while (children.hasNext()) {
    KivXmlNodeI* child = children.next();
    const int type = child->getType();
    if (type == KivXmlCDataNode || type == KivXmlCharRefNode) return false;
    if (type == KivXmlTextNode) {
      const std::string text = orEmpty(static_cast<KivXmlTextI*>(child)->getText());
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) return false;
    }
  }
  return true;
}

// The tokens of xml_reference.py for our tree; with dropLayout, the blank texts of laid-out
// elements are left out. The references kept as written in attribute values are resolved when the
// tree is that of a document read (what the reference means), not when it is what a reader of our
// written text is to find (the writer writes the value as it is held).
class Tokens {
public:
  explicit Tokens(bool dropLayout, bool resolveReferences = true)
      : dropLayout_(dropLayout), resolveReferences_(resolveReferences) {}

  std::string of(KivXmlDocument& document) {
    add("V", document.getVersion());
    if (document.getDocTypeName() != nullptr) add("Y", document.getDocTypeName());
    nodes(document.getChildren(), false);
    flush();
    return out_;
  }

private:
  void add(const char* kind, const std::string& a) { add(kind, std::vector<std::string>{a}); }
  void add(const char* kind, std::vector<std::string> fields) {
    flush();
    if (!out_.empty()) out_ += ' ';
    out_ += kind;
    for (const std::string& field : fields) out_ += ':' + escape(field);
  }
  void flush() {
    if (!hasText_) return;
    hasText_ = false;
    const std::string text = std::move(text_);
    text_.clear();
    if (dropBlank_ && text.find_first_not_of(" \t\n") == std::string::npos) return;
    add("T", text);
  }

  // The nodes below the iterator, depth first with a stack of open elements (documents nest deep).
  void nodes(KivXmlNodeIteratorI* held, bool dropBlank) {
    struct Level {
      std::unique_ptr<KivXmlNodeIterator> children;
      bool dropBlank;
    };
    std::vector<Level> levels;
    levels.push_back(Level{std::make_unique<KivXmlNodeIterator>(held), dropBlank});
    while (!levels.empty()) {
      Level& level = levels.back();
      dropBlank_ = level.dropBlank;
      if (!level.children->hasNext()) {
        flush();
        levels.pop_back();
        if (!levels.empty()) add("/", std::vector<std::string>{});
        continue;
      }
      KivXmlNodeI* node = level.children->next();
      switch (node->getType()) {
        case KivXmlTextNode:
          text_ += normalisedLineEnds(orEmpty(static_cast<KivXmlTextI*>(node)->getText()));
          hasText_ = true;
          break;
        case KivXmlCharRefNode: {
          auto* ref = static_cast<KivXmlCharRefI*>(node);
          text_ += ref->getName() != nullptr ? "&" + orEmpty(ref->getName()) + ";" : utf8Of(ref->getCode());
          hasText_ = true;
          break;
        }
        case KivXmlCommentNode:
          add("C", normalisedLineEnds(orEmpty(static_cast<KivXmlCommentI*>(node)->getText())));
          break;
        case KivXmlCDataNode:
          add("D", normalisedLineEnds(orEmpty(static_cast<KivXmlCDataI*>(node)->getText())));
          break;
        case KivXmlPINode: {
          auto* pi = static_cast<KivXmlPII*>(node);
          add("P", {orEmpty(pi->getTarget()), normalisedLineEnds(orEmpty(pi->getData()))});
          break;
        }
        case KivXmlElementNode: {
          auto* element = static_cast<KivXmlElementI*>(node);
          add("E", orEmpty(element->getName()));
          KivXmlNodeIterator attributes(element->getAttributes());
          while (attributes.hasNext()) {
            auto* attribute = static_cast<KivXmlAttributeI*>(attributes.next());
            add("A", {orEmpty(attribute->getName()), attributeAsXml(attribute->getValue(), resolveReferences_)});
          }
          levels.push_back(
              Level{std::make_unique<KivXmlNodeIterator>(element->getChildren()), dropLayout_ && laidOut(*element)});
          break;
        }
        default:
          break;
      }
    }
  }

  bool dropLayout_;
  bool resolveReferences_;
  bool dropBlank_ = false;
  std::string out_;
  std::string text_;
  bool hasText_ = false;
};

// The records of xml_reference.py: "key value" lines, each record opened by "case".
std::vector<std::map<std::string, std::string>> records(const std::string& text) {
  std::vector<std::map<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "case" || (key == "expat" && (out.empty() || out.back().count("expat") != 0))) out.emplace_back();
    if (out.empty()) out.emplace_back();
    out.back()[key] = value;
  }
  return out;
}

std::string shown(const std::string& bytes) { return escape(bytes).substr(0, 400); }

TEST(XmlReferenceSweepTest, ParserAgreesWithExpatAndRoundTrips) {
  // Another seed and count (KIV_XML_SWEEP="seed count") sweep other documents.
  const char* chosen = std::getenv("KIV_XML_SWEEP");
  const std::string sweep = runPython("sweep " + std::string(chosen != nullptr ? chosen : "20270102 900"));
  const auto cases = records(sweep);
  ASSERT_GT(cases.size(), 100u) << "the reference script did not run: " << KIV_XML_PYTHON << " " << KIV_XML_REFERENCE;

  int failures = 0;
  auto report = [&failures](const std::string& what) {
    if (++failures <= 25) ADD_FAILURE() << what;
  };
  std::vector<std::string> written;   // our writer's text of each document read
  std::vector<std::string> readBack;  // our tokens of that text read back
  int wellFormed = 0;
  for (const auto& record : cases) {
    const std::string doc = unescape(record.at("doc"));
    const std::string& expected = record.at("ours");
    const bool expatOk = record.at("expat") == "ok";
    KivXmlDocument document;
    const XmlParseOutcome outcome = ParseXml(document, doc);
    const std::string where = "case " + record.at("case") + " " + shown(doc);
    if (expected == "ok") {
      if (!expatOk) report("reference refuses a generated document: " + where + "\n" + record.at("tree"));
      if (!outcome.error.empty()) {
        report("refused with " + outcome.error + " line " + std::to_string(outcome.line) + ": " + where);
        continue;
      }
      ++wellFormed;
      const std::string ours = Tokens(false).of(document);
      if (ours != record.at("tree"))
        report("tree differs: " + where + "\n ours  " + ours + "\n expat " + record.at("tree"));
    } else if (expected == "accept" || expected == "accept-differs") {
      if (expatOk && expected == "accept") report("reference reads a document meant malformed: " + where);
      if (!outcome.error.empty()) report("refused with " + outcome.error + ", our rules read it: " + where);
    } else if (expected.rfind("reject:", 0) == 0) {
      if (!expatOk) report("reference refuses a document meant well-formed: " + where);
      if (outcome.error != expected.substr(7))
        report("gave '" + outcome.error + "', not " + expected.substr(7) + ": " + where);
    } else {
      if (expatOk) report("reference reads a document meant malformed: " + where);
      if (outcome.error != expected) report("gave '" + outcome.error + "', not " + expected + ": " + where);
      if (record.count("line") != 0 && outcome.line != std::stoi(record.at("line"))) {
        report("error on line " + std::to_string(outcome.line) + ", not " + record.at("line") + ": " + where);
      }
      if (!outcome.error.empty()) {
        EXPECT_EQ(outcome.level, outcome.code == KivXmlEndOfDocumentExpected ? 1 : 2) << where;
      }
      continue;
    }
    if (!outcome.error.empty()) continue;

    // Round trip: what we write reads back, by us, as the same tree (apart from the layout's blank
    // texts), and by expat as the tree we read back.
    const std::string text = Written(document);
    KivXmlDocument again;
    const XmlParseOutcome second = ParseXml(again, text);
    if (!second.error.empty()) {
      report("written text refused with " + second.error + ": " + where + "\n written " + shown(text));
      continue;
    }
    const std::string before = Tokens(true).of(document);
    const std::string after = Tokens(true).of(again);
    if (before != after) report("round trip differs: " + where + "\n before " + before + "\n after  " + after);
    if (expected == "ok") {
      written.push_back(text);
      readBack.push_back(Tokens(false, false).of(again));
    }
  }
  EXPECT_GT(wellFormed, static_cast<int>(cases.size()) * 2 / 3);

  // One file per process: the pooled and unpooled runs of the tests go side by side.
  const std::string path = testing::TempDir() + "xml_reference_sweep_written_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& text : written) out << escape(text) << '\n';
  }
  const auto verdicts = records(runPython("read " + path));
  ASSERT_EQ(verdicts.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (verdicts[i].at("expat") != "ok") {
      report("expat refuses what we wrote: " + verdicts[i].at("tree") + "\n written " + shown(written[i]));
    } else if (verdicts[i].at("tree") != readBack[i]) {
      report("expat reads what we wrote otherwise: " + shown(written[i]) + "\n ours  " + readBack[i] + "\n expat " +
             verdicts[i].at("tree"));
    }
  }
  std::remove(path.c_str());
  EXPECT_EQ(failures, 0);
}

// The characters of names (Appendix B of XML 1.0 up to its fourth edition) against expat's, over
// the whole basic plane: as the first character and as a later one. Each is tried in a document of
// our own too, so that the parser's use of the classes is checked as well.
TEST(XmlReferenceSweepTest, NameCharactersAreExpatsOnTheBasicPlane) {
  std::istringstream lines(runPython("names"));
  std::string first;
  std::string later;
  std::getline(lines, first);
  std::getline(lines, later);
  std::size_t k = 0;
  int differences = 0;
  for (char32_t c = 0x21; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    ASSERT_LT(k, first.size());
    ASSERT_LT(k, later.size());
    std::string character;
    KivXmlAppendUtf8(character, c);
    for (const auto& [text, expected] : {std::pair{"<" + character + "/>    ", first[k] == '1'},
                                         std::pair{"<a" + character + "/>   ", later[k] == '1'}}) {
      KivXmlDocument document;
      const bool reads = ParseXml(document, text).error.empty();
      if (reads != expected && ++differences <= 20) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " in " << escape(text) << ": ours " << reads
                      << ", expat " << expected;
      }
    }
    ++k;
  }
  EXPECT_EQ(k, first.size());
  EXPECT_EQ(differences, 0);
}

}  // namespace xml_reference_sweep_test
