// The nodes of the XML document model. Each kind has an interface class (name ending in I) with the
// node's operations and an implementation class holding the data. Texts are NUL-terminated UTF-8;
// names compare byte by byte. Copying setters leave the caller's text alone (null changes nothing,
// an empty text stores null); adopting setters take a text made by KivXmlNewString.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "kivxml/xml_node_list.h"

class KivXmlDocumentI;

enum KivXmlNodeType : int {
  KivXmlAttributeNode = 0,
  KivXmlElementNode = 1,
  KivXmlTextNode = 2,
  KivXmlCommentNode = 3,
  KivXmlCDataNode = 4,
  KivXmlPINode = 5,
  KivXmlCharRefNode = 6,
};

// A heap copy of the text (null for null) that adopting operations take; KivXmlFreeString releases it.
char* KivXmlNewString(const char* text);
char* KivXmlNewString(const char* text, unsigned long length);
void KivXmlFreeString(char* text);

// One owned text.
class KivXmlOwnedText {
public:
  KivXmlOwnedText() = default;
  ~KivXmlOwnedText() { KivXmlFreeString(text_); }
  KivXmlOwnedText(const KivXmlOwnedText&) = delete;
  KivXmlOwnedText& operator=(const KivXmlOwnedText&) = delete;
  const char* get() const { return text_; }
  void copy(const char* text);
  void adopt(char* text) {
    KivXmlFreeString(text_);
    text_ = text;
  }

private:
  char* text_ = nullptr;
};

class KivXmlNodeI {
public:
  // Nodes come from the component's block allocator (small ones from its free lists).
  static void* operator new(std::size_t size);
  static void operator delete(void* node, std::size_t size);
  virtual ~KivXmlNodeI();
  virtual int getType() const = 0;
  virtual std::ostream& write(std::ostream& out) = 0;
  // Moves the nodes this node owns to `pending`, so that a tree of any depth is destroyed by a loop.
  virtual void detachOwnedNodes(KivXmlNodeList& pending);
};

// ---- attributes -----------------------------------------------------------------------------------

class KivXmlAttributeI : public KivXmlNodeI {
public:
  int getType() const override { return KivXmlAttributeNode; }
  std::ostream& write(std::ostream& out) override;
  virtual const char* getName() const = 0;
  virtual void setName(const char* name) { adoptName(copied(name)); }
  virtual void adoptName(char* name) = 0;
  virtual const char* getValue() const = 0;
  virtual void setValue(const char* value) { adoptValue(copied(value)); }
  virtual void adoptValue(char* value) = 0;

protected:
  static char* copied(const char* text) { return text != nullptr && text[0] != '\0' ? KivXmlNewString(text) : nullptr; }
};

class KivXmlAttribute : public KivXmlAttributeI {
public:
  KivXmlAttribute(const char* name, const char* value) {
    name_.copy(name);
    value_.copy(value);
  }
  const char* getName() const override { return name_.get(); }
  void setName(const char* name) override { name_.copy(name); }
  void adoptName(char* name) override { name_.adopt(name); }
  const char* getValue() const override { return value_.get(); }
  void setValue(const char* value) override { value_.copy(value); }
  void adoptValue(char* value) override { value_.adopt(value); }

private:
  KivXmlOwnedText name_;
  KivXmlOwnedText value_;
};

// ---- text, comments and CDATA sections ------------------------------------------------------------

// The three kinds that hold one text.
class KivXmlTextualI : public KivXmlNodeI {
public:
  virtual const char* getText() const = 0;
  virtual void setText(const char* text) = 0;
  virtual void adoptText(char* text) = 0;
};

template <class Interface>
class KivXmlTextualNode : public Interface {
public:
  const char* getText() const override { return text_.get(); }
  void setText(const char* text) override { text_.copy(text); }
  void adoptText(char* text) override { text_.adopt(text); }

private:
  KivXmlOwnedText text_;
};

class KivXmlTextI : public KivXmlTextualI {
public:
  int getType() const override { return KivXmlTextNode; }
  std::ostream& write(std::ostream& out) override;
  // The node's text followed by `text` (setText when the node has none).
  virtual void appendText(const char* text);
};

class KivXmlCommentI : public KivXmlTextualI {
public:
  int getType() const override { return KivXmlCommentNode; }
  std::ostream& write(std::ostream& out) override;
};

class KivXmlCDataI : public KivXmlTextualI {
public:
  int getType() const override { return KivXmlCDataNode; }
  std::ostream& write(std::ostream& out) override;
};

class KivXmlText : public KivXmlTextualNode<KivXmlTextI> {};
class KivXmlComment : public KivXmlTextualNode<KivXmlCommentI> {};
class KivXmlCData : public KivXmlTextualNode<KivXmlCDataI> {};

// ---- processing instructions and character references ---------------------------------------------

class KivXmlPII : public KivXmlNodeI {
public:
  int getType() const override { return KivXmlPINode; }
  std::ostream& write(std::ostream& out) override;
  virtual const char* getTarget() const = 0;
  virtual void setTarget(const char* target) = 0;
  virtual void adoptTarget(char* target) = 0;
  virtual const char* getData() const = 0;
  virtual void setData(const char* data) = 0;
  virtual void adoptData(char* data) = 0;
};

class KivXmlPI : public KivXmlPII {
public:
  const char* getTarget() const override { return target_.get(); }
  void setTarget(const char* target) override { target_.copy(target); }
  void adoptTarget(char* target) override { target_.adopt(target); }
  const char* getData() const override { return data_.get(); }
  void setData(const char* data) override { data_.copy(data); }
  void adoptData(char* data) override { data_.adopt(data); }

private:
  KivXmlOwnedText target_;
  KivXmlOwnedText data_;
};

// A reference the parser did not turn into text: by code, or by name (code -1).
class KivXmlCharRefI : public KivXmlNodeI {
public:
  int getType() const override { return KivXmlCharRefNode; }
  std::ostream& write(std::ostream& out) override;
  virtual int getCode() const = 0;
  virtual void setCode(int code) = 0;
  virtual const char* getName() const = 0;
  virtual void setName(const char* name) = 0;
  virtual void adoptName(char* name) = 0;
};

class KivXmlCharRef : public KivXmlCharRefI {
public:
  int getCode() const override { return code_; }
  void setCode(int code) override {
    name_.adopt(nullptr);
    code_ = code;
  }
  const char* getName() const override { return name_.get(); }
  void setName(const char* name) override {
    name_.copy(name);
    code_ = -1;
  }
  void adoptName(char* name) override {
    name_.adopt(name);
    code_ = -1;
  }

private:
  int code_ = 0;
  KivXmlOwnedText name_;
};

// ---- elements -------------------------------------------------------------------------------------

class KivXmlElementI : public KivXmlNodeI {
public:
  int getType() const override { return KivXmlElementNode; }
  // Writes the element and everything below it (any depth, without recursion).
  std::ostream& write(std::ostream& out) override;
  virtual const char* getName() const = 0;
  virtual void setName(const char* name) {
    adoptName(name != nullptr && name[0] != '\0' ? KivXmlNewString(name) : nullptr);
  }
  virtual void adoptName(char* name) { KivXmlFreeString(name); }
  // The interface has nowhere to keep nodes: these destroy the node they are given.
  virtual void insertAfter(KivXmlNodeI* node, const KivXmlNodeI* reference);
  virtual void addChild(KivXmlNodeI* node);
  // Makes the attribute through the document's factory (name and value adopted), tells the document
  // and appends it.
  virtual void addAttribute(KivXmlDocumentI& document, char* name, char* value);
  // Factories an element may offer for its own children (the texts stay the caller's); null here.
  virtual KivXmlElementI* createChildElement(const char* name);
  virtual KivXmlAttributeI* createAttribute(const char* name, const char* value);
  virtual void appendAttribute(KivXmlAttributeI* attribute);
  // The first attribute of that name, or null.
  virtual KivXmlAttributeI* getAttribute(const char* name) const;
  virtual bool isSpacePreserved() const { return false; }
  virtual void setSpacePreserved(bool) {}
  virtual std::ostream& writeAttributes(std::ostream& out);
  // ">", a line end and the children; false when the element has no child (then nothing is written).
  virtual bool writeChildren(std::ostream& out);
  // The text of the first text, CDATA or comment child, or null.
  virtual const char* getText() const { return nullptr; }
  virtual const char* getCData() const { return nullptr; }
  virtual const char* getComment() const { return nullptr; }
  // New iterators the caller owns; null here.
  virtual KivXmlNodeIteratorI* getChildren() const { return nullptr; }
  virtual KivXmlNodeIteratorI* getAttributes() const { return nullptr; }

  // The value of the first attribute of that name, or null.
  const char* getAttributeValue(const char* name) const;
};

class KivXmlElement : public KivXmlElementI {
public:
  explicit KivXmlElement(const char* name) { name_.copy(name); }
  ~KivXmlElement() override;
  KivXmlElement(const KivXmlElement&) = delete;
  KivXmlElement& operator=(const KivXmlElement&) = delete;

  const char* getName() const override { return name_.get(); }
  void setName(const char* name) override { name_.copy(name); }
  void adoptName(char* name) override { name_.adopt(name); }
  void insertAfter(KivXmlNodeI* node, const KivXmlNodeI* reference) override;
  void addChild(KivXmlNodeI* node) override { children_.append(node); }
  void appendAttribute(KivXmlAttributeI* attribute) override { attributes_.append(attribute); }
  KivXmlAttributeI* getAttribute(const char* name) const override;
  bool isSpacePreserved() const override { return spacePreserved_; }
  void setSpacePreserved(bool on) override { spacePreserved_ = on; }
  const char* getText() const override { return firstText(KivXmlTextNode); }
  const char* getCData() const override { return firstText(KivXmlCDataNode); }
  const char* getComment() const override { return firstText(KivXmlCommentNode); }
  KivXmlNodeIteratorI* getChildren() const override { return new KivXmlNodeListIterator(children_); }
  KivXmlNodeIteratorI* getAttributes() const override { return new KivXmlNodeListIterator(attributes_); }
  void detachOwnedNodes(KivXmlNodeList& pending) override;

  const KivXmlNodeList& childList() const { return children_; }
  const KivXmlNodeList& attributeList() const { return attributes_; }

private:
  const char* firstText(int type) const;
  KivXmlOwnedText name_;
  KivXmlNodeList children_;
  KivXmlNodeList attributes_;
  bool spacePreserved_ = false;
};

// The next child element of `parent` named `name` after the child `after` (from the first when null);
// null at the end, or when `after` is not a child of `parent`. Other kinds of children are skipped.
KivXmlElementI* KivXmlFindChildElement(const KivXmlElementI* parent, const char* name, const KivXmlElementI* after);

// The child elements of `parent` named `name`, in order, in one pass over the children (walking them
// with KivXmlFindChildElement starts again from the first child at each step). No parent gives none.
class KivXmlChildElements {
public:
  KivXmlChildElements(const KivXmlElementI* parent, const char* name)
      : children_(parent != nullptr && name != nullptr ? parent->getChildren() : nullptr), name_(name) {}
  // The next such element, or null at the end.
  KivXmlElementI* next();

private:
  KivXmlNodeIterator children_;
  const char* name_;
};
