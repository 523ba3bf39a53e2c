// A small XML document model: a document holds its top-level nodes (comments, processing
// instructions, the root element), its version and its document-type declaration; an element holds
// a name, its attributes and its children in order. Texts are UTF-8; names compare byte by byte.
// A null text stands for "none": the setters store null for an empty text.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum KivXmlNodeType : int {
  KivXmlAttributeNode = 0,
  KivXmlElementNode = 1,
  KivXmlTextNode = 2,
  KivXmlCommentNode = 3,
  KivXmlCDataNode = 4,
  KivXmlPINode = 5,
  KivXmlCharRefNode = 6,
};

// A text that may be absent; an empty text is stored as absent.
class KivXmlString {
public:
  const char* get() const { return text_ ? text_->c_str() : nullptr; }
  void set(const char* text) {
    if (text == nullptr) return;
    if (text[0] == '\0') {
      text_.reset();
    } else {
      text_ = text;
    }
  }
  void reset() { text_.reset(); }

private:
  std::optional<std::string> text_;
};

class KivXmlNodeI {
public:
  virtual ~KivXmlNodeI();
  virtual int getType() const = 0;
};

class KivXmlAttribute : public KivXmlNodeI {
public:
  KivXmlAttribute(const char* name, const char* value) {
    name_.set(name);
    value_.set(value);
  }
  int getType() const override { return KivXmlAttributeNode; }
  const char* getName() const { return name_.get(); }
  void setName(const char* name) { name_.set(name); }
  const char* getValue() const { return value_.get(); }
  void setValue(const char* value) { value_.set(value); }

private:
  KivXmlString name_;
  KivXmlString value_;
};

// Text, comment and CDATA nodes: one text each.
class KivXmlTextualNode : public KivXmlNodeI {
public:
  const char* getText() const { return text_.get(); }
  void setText(const char* text) { text_.set(text); }

private:
  KivXmlString text_;
};

class KivXmlText : public KivXmlTextualNode {
public:
  int getType() const override { return KivXmlTextNode; }
  // The node's text followed by the given one.
  void appendText(const char* text);
};

class KivXmlComment : public KivXmlTextualNode {
public:
  int getType() const override { return KivXmlCommentNode; }
};

class KivXmlCData : public KivXmlTextualNode {
public:
  int getType() const override { return KivXmlCDataNode; }
};

class KivXmlPI : public KivXmlNodeI {
public:
  int getType() const override { return KivXmlPINode; }
  const char* getTarget() const { return target_.get(); }
  void setTarget(const char* target) { target_.set(target); }
  const char* getData() const { return data_.get(); }
  void setData(const char* data) { data_.set(data); }

private:
  KivXmlString target_;
  KivXmlString data_;
};

// A character reference the parser did not turn into text: by code, or by name (code -1).
class KivXmlCharRef : public KivXmlNodeI {
public:
  int getType() const override { return KivXmlCharRefNode; }
  int getCode() const { return code_; }
  void setCode(int code) {
    name_.reset();
    code_ = code;
  }
  const char* getName() const { return name_.get(); }
  void setName(const char* name) {
    name_.set(name);
    code_ = -1;
  }

private:
  int code_ = 0;
  KivXmlString name_;
};

class KivXmlElement : public KivXmlNodeI {
public:
  explicit KivXmlElement(const char* name) { name_.set(name); }
  int getType() const override { return KivXmlElementNode; }
  const char* getName() const { return name_.get(); }
  void setName(const char* name) { name_.set(name); }

  void addChild(std::unique_ptr<KivXmlNodeI> node) { children_.push_back(std::move(node)); }
  // Appends the attribute (a name met twice is kept twice; lookups find the first).
  void appendAttribute(std::unique_ptr<KivXmlAttribute> attribute) { attributes_.push_back(std::move(attribute)); }
  // The first attribute of that name, or null.
  const KivXmlAttribute* getAttribute(const char* name) const;
  // Its value, or null when there is no such attribute.
  const char* getAttributeValue(const char* name) const;
  bool isSpacePreserved() const { return spacePreserved_; }
  void setSpacePreserved(bool on) { spacePreserved_ = on; }
  // The text of the first text, CDATA or comment child, or null.
  const char* getText() const { return firstText(KivXmlTextNode); }
  const char* getCData() const { return firstText(KivXmlCDataNode); }
  const char* getComment() const { return firstText(KivXmlCommentNode); }

  const std::vector<std::unique_ptr<KivXmlNodeI>>& getChildren() const { return children_; }
  const std::vector<std::unique_ptr<KivXmlAttribute>>& getAttributes() const { return attributes_; }

private:
  const char* firstText(int type) const;
  KivXmlString name_;
  std::vector<std::unique_ptr<KivXmlNodeI>> children_;
  std::vector<std::unique_ptr<KivXmlAttribute>> attributes_;
  bool spacePreserved_ = false;
};

class KivXmlDocument {
public:
  KivXmlDocument() = default;
  KivXmlDocument(const KivXmlDocument&) = delete;
  KivXmlDocument& operator=(const KivXmlDocument&) = delete;

  // Empties the document, then parses the stream into it. A parse error is recorded in the
  // process-wide error state (KivXmlHasParseError), not raised; callers clear that state first.
  void read(std::istream& in);
  // Destroys every top-level node (version and document type stay).
  void clear() { children_.clear(); }
  void addChild(std::unique_ptr<KivXmlNodeI> node) { children_.push_back(std::move(node)); }
  // The first top-level element, or null.
  const KivXmlElement* getRootElement() const;
  // The version of the XML declaration; "1.0" when none was read.
  const char* getVersion() const { return version_.get() != nullptr ? version_.get() : "1.0"; }
  void setVersion(const char* version) { version_.set(version); }
  const char* getDocTypeName() const { return docTypeName_.get(); }
  // Everything that followed the name inside the document-type declaration.
  const char* getDocTypeId() const { return docTypeId_.get(); }
  void setDocType(const char* name, const char* id) {
    docTypeName_.set(name);
    docTypeId_.set(id);
  }
  const std::vector<std::unique_ptr<KivXmlNodeI>>& getChildren() const { return children_; }

private:
  std::vector<std::unique_ptr<KivXmlNodeI>> children_;
  KivXmlString version_;
  KivXmlString docTypeName_;
  KivXmlString docTypeId_;
};

// The next child element of the parent named so after the given child (from the first when null);
// null at the end, or when `after` is not a child of the parent.
const KivXmlElement* KivXmlFindChildElement(const KivXmlElement* parent, const char* name, const KivXmlElement* after);

// ---- parse errors ---------------------------------------------------------------------------------
// The process-wide state of the last parse error: level 0 none, 1 for END_OF_DOCUMENT_EXPECTED, 2 for
// every other error; the error's number and line.
enum KivXmlParseErrorCode : int {
  KivXmlInvalidDocument = 1,
  KivXmlEmptyDocument = 2,
  KivXmlEarlyEndOfDocument = 3,
  KivXmlEndOfDocumentExpected = 4,
  KivXmlEndOfDocumentUnexpected = 5,
  KivXmlInvalidVersionInfo = 6,
  KivXmlInvalidSdDeclaration = 7,
  KivXmlInvalidExternalId = 8,
  KivXmlInvalidDeclarationEnd = 9,
  KivXmlInvalidCommentChars = 10,
  KivXmlReservedPiTargetName = 11,
  KivXmlInvalidCData = 12,
  KivXmlInvalidEncodingName = 13,
  KivXmlInvalidEncodingDeclaration = 14,
  KivXmlInvalidTagName = 15,
  KivXmlUnexpectedTagSymbol = 16,
  KivXmlEndTagExpected = 17,
  KivXmlEndTagNotMatched = 18,
  KivXmlInvalidTagEnd = 19,
  KivXmlEqualSignExpected = 20,
  KivXmlInvalidAttributeValue = 21,
  KivXmlInvalidReferenceDeclaration = 22,
  KivXmlInvalidCharRefDeclaration = 23,
  KivXmlInvalidDocTypeName = 24,
  KivXmlNoElementMade = 25,
};

bool KivXmlHasParseError();
// Copies the state out; the error's name ("END_TAG_NOT_MATCHED" ...), null for 8, 25 and others.
const char* KivXmlGetParseError(int& level, int& code, int& line);
void KivXmlClearParseError();
void KivXmlSetParseError(int level, int code, int line);
// The name of an error number, or null.
const char* KivXmlParseErrorName(int code);

// Appends the character encoded in UTF-8.
void KivXmlAppendUtf8(std::string& out, char32_t c);
