// XML documents: the top-level nodes (comments, processing instructions, the root element), the
// version and the document-type declaration. The document is the factory of the nodes the parser
// makes and is told of them through its hooks.
#pragma once

#include <iosfwd>

#include "kivxml/xml_nodes.h"
#include "kivxml/xml_parse_error.h"

class KivXmlDocumentI {
public:
  virtual ~KivXmlDocumentI();
  virtual void addChild(KivXmlNodeI* node) = 0;
  // Hooks the parser calls; empty here.
  virtual void elementStarted(KivXmlElementI* element);
  virtual void attributeAdded(KivXmlElementI* element, KivXmlAttributeI* attribute);
  virtual void elementEnded(KivXmlElementI* element);
  virtual void textAdded(KivXmlTextI* text);
  virtual void commentAdded(KivXmlCommentI* comment);
  virtual void charRefAdded(KivXmlCharRefI* charRef);
  virtual void unusedHook();
  virtual void cdataAdded(KivXmlCDataI* cdata);
  // Node factories: the texts given are adopted.
  virtual KivXmlAttributeI* createAttribute(KivXmlElementI* element, char* name, char* value);
  virtual KivXmlElementI* createElement(char* name);
  virtual KivXmlTextI* createText();
  virtual KivXmlCommentI* createComment();
  virtual KivXmlCharRefI* createCharRef();
  virtual KivXmlPII* createPI();
  virtual KivXmlCDataI* createCData();
  // An extension hook the factories consult; null here.
  virtual void* factoryExtension();
  virtual const char* getVersion() const { return "1.0"; }
  virtual const char* getDocTypeName() const { return nullptr; }
  virtual const char* getDocTypeId() const { return nullptr; }
  virtual void clear() {}
  // The XML declaration, the document-type line and the top-level nodes.
  virtual std::ostream& write(std::ostream& out);
  virtual std::ostream& writeChildren(std::ostream& out);
  virtual KivXmlNodeIteratorI* getChildren() const { return nullptr; }
  virtual void adoptVersion(char* version) { KivXmlFreeString(version); }
  virtual void adoptDocType(char* name, char* id) {
    KivXmlFreeString(name);
    KivXmlFreeString(id);
  }
};

class KivXmlDocument : public KivXmlDocumentI {
public:
  KivXmlDocument() = default;
  ~KivXmlDocument() override;
  KivXmlDocument(const KivXmlDocument&) = delete;
  KivXmlDocument& operator=(const KivXmlDocument&) = delete;

  void addChild(KivXmlNodeI* node) override { children_.append(node); }
  const char* getVersion() const override { return version_.get() != nullptr ? version_.get() : "1.0"; }
  const char* getDocTypeName() const override { return docTypeName_.get(); }
  // Everything that followed the name inside the declaration (with its leading white space).
  const char* getDocTypeId() const override { return docTypeId_.get(); }
  // Destroys every top-level node; version and document type stay.
  void clear() override { children_.destroyAll(); }
  std::ostream& writeChildren(std::ostream& out) override;
  KivXmlNodeIteratorI* getChildren() const override { return new KivXmlNodeListIterator(children_); }
  void adoptVersion(char* version) override { version_.adopt(version); }
  void adoptDocType(char* name, char* id) override {
    docTypeName_.adopt(name);
    docTypeId_.adopt(id);
  }

  // Empties the document, then parses the stream into it. A parse error is recorded in the
  // process-wide error state (KivXmlHasParseError), not raised.
  void read(std::istream& in);
  // The first top-level element, or null.
  KivXmlElementI* getRootElement() const;
  const KivXmlNodeList& childList() const { return children_; }

private:
  KivXmlNodeList children_;
  KivXmlOwnedText version_;
  KivXmlOwnedText docTypeName_;
  KivXmlOwnedText docTypeId_;
};
