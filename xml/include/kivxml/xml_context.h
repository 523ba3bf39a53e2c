// Serialisation of modelling objects as XML elements. A context holds one descriptor (KivXmlInfo) per
// serialisable class, registered under the class's run-time type index and under its tag name. A
// writer numbers every object it meets and writes it in full the first time ("Id") and as a
// reference afterwards ("RefId"); a reader keeps the objects read by id so that references resolve.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "kivxml/xml_nodes.h"

class KivEnvI;
class KivXmlContextI;
class KivXmlInfo;

// ---- errors -----------------------------------------------------------------------------------------

#define KIV_XML_EXCEPTION(Class)              \
  class Class : public KivException {         \
  public:                                     \
    static const char* const DefaultMessage;  \
    Class() : KivException(DefaultMessage) {} \
    Class(const Class&) = default;            \
    Class& operator=(const Class&) = default; \
    ~Class() override;                        \
  }

// "XML are limited to 256 characters": a tag name of 256 or more characters.
KIV_XML_EXCEPTION(KivXmlStrLen);
// "Problem in the register of the xml classes.": a second descriptor under one tag name.
KIV_XML_EXCEPTION(KivXmlregisterTypeIndex);
// "The object is not an KivExtractable"
KIV_XML_EXCEPTION(KivXmlNotExtractable);
// "ERROR: Try to read a KivExtractable from the XML file."
KIV_XML_EXCEPTION(KivXmlReadExtractable);
// "Bad method called."
KIV_XML_EXCEPTION(KivXmlwriteSolution);
#undef KIV_XML_EXCEPTION

// Tag names are shorter than this.
inline constexpr std::size_t KivXmlMaxTagLength = 256;
// The largest id a reader takes (a document naming a larger one is refused): a writer numbers the
// objects it meets from 1 up, so no document it writes comes near.
inline constexpr KivInt KivXmlMaxObjectId = 2147483647;

// ---- the id table of a reader -------------------------------------------------------------------------

class KivXmlObjectHandler {
public:
  // Stores the object under the id, growing the table with empty entries; a negative id, or one
  // above KivXmlMaxObjectId, raises KivWrongUsage, an empty table KivEmptyHandleException. Objects
  // with run-time type can be tested. Ids far beyond those stored so far are kept aside, so that the
  // table's memory follows the number of objects, not the size of their ids.
  static void addLink2Obj(KivXmlObjectHandler* table, KivInt id, void* object, KivRtti* typed = nullptr);
  // The object under the id; null for no table or an unknown id; a negative id raises.
  static void* getObjectById(const KivXmlObjectHandler* table, KivInt id);
  static KivRtti* getTypedObjectById(const KivXmlObjectHandler* table, KivInt id);
  // The entries of the dense part (ids 0 .. size-1).
  KivInt size() const { return static_cast<KivInt>(objects_.size()); }

private:
  struct Entry {
    void* object;
    KivRtti* typed;
  };
  Entry find(KivInt id) const;
  std::vector<void*> objects_;
  std::vector<KivRtti*> typed_;
  std::unordered_map<KivInt, Entry> far_;
};

// ---- readers and writers --------------------------------------------------------------------------------

class KivXmlReaderI {
public:
  explicit KivXmlReaderI(KivEnvI* env) : env_(env) {}
  KivEnvI* getEnv() const { return env_; }
  KivXmlObjectHandler& getIdTable() { return ids_; }
  // Depth of element reads under way (a guard against unbounded nesting).
  int depth = 0;

private:
  KivEnvI* env_;
  KivXmlObjectHandler ids_;
};

class KivXmlWriterI {
public:
  // The object's id, the next one when the object is new.
  KivInt getOrAssignId(const void* object);
  // True and the id when the object has one.
  bool findId(const void* object, KivInt& id) const;
  // A fresh id that no object keeps.
  KivInt nextId() { return ++counter_; }

private:
  std::unordered_map<const void*, KivInt> ids_;
  KivInt counter_ = 0;
};

// Handles: every operation of an empty handle raises KivWrongUsage "<class>: using empty handle".
class KivXmlReader {
public:
  explicit KivXmlReader(KivXmlReaderI* impl = nullptr) : impl_(impl) {}
  KivXmlReaderI* getImpl() const;
  void addLink(KivInt id, void* object, KivRtti* typed = nullptr) const;
  void* getObjectById(KivInt id) const;
  // An object is known under the id and is of the type.
  bool isObjectOfType(KivInt id, KivTypeToken type) const;
  // False when the attribute is absent, else its id ("Infinity", "-Infinity" or decimal). A text
  // that is not an id, or an id above KivXmlMaxObjectId, raises KivWrongUsage: the document is
  // refused.
  bool getIdAttribute(const KivXmlElementI* element, const char* name, KivInt& id) const;
  const char* getAttributeValue(const KivXmlElementI* element, const char* name) const;
  KivXmlElementI* findChildElement(const KivXmlElementI* element, const char* name) const;
  KivXmlElementI* firstChildElement(const KivXmlElementI* element) const;
  KivInt countChildElements(const KivXmlElementI* element) const;
  KivEnvI* getEnv() const;
  // The id of an element: its "Id", else its "RefId", else those of its first child element, each
  // counting only when an object is known under it; false when none.
  bool findElementId(const KivXmlElementI* element, KivInt& id) const;

private:
  KivXmlReaderI* impl_;
};

class KivXmlWriter {
public:
  explicit KivXmlWriter(KivXmlWriterI* impl = nullptr) : impl_(impl) {}
  KivXmlWriterI* getImpl() const;
  KivXmlElementI* createElement(const char* name) const;
  void addAttribute(KivXmlElementI* element, const char* name, const char* value) const;
  void addChild(KivXmlElementI* parent, KivXmlNodeI* child) const;
  KivInt getOrAssignId(const void* object) const;
  // The texts of ids: decimal, with 2^53-1 written "Infinity" and its negation "-Infinity".
  static std::string idToText(KivInt id);
  static KivInt textToId(const char* text);
  // textToId for a text that is exactly an id: an optional minus sign and decimal digits within the
  // 64-bit range, "Infinity" or "-Infinity"; false for anything else (id untouched).
  static bool readId(const char* text, KivInt& id);

private:
  KivXmlWriterI* impl_;
};

// ---- the context ----------------------------------------------------------------------------------------

class KivXmlContextI {
public:
  // policy -1: an object of a class without descriptor is written as "Unknown"; otherwise such a
  // write fails.
  explicit KivXmlContextI(KivEnvI* env, int policy = -1);
  ~KivXmlContextI();
  KivXmlContextI(const KivXmlContextI&) = delete;
  KivXmlContextI& operator=(const KivXmlContextI&) = delete;

  KivEnvI* getEnv() const { return env_; }
  // Registers (and keeps) the descriptor under the type index and its tag name; a name of 256 or more
  // characters raises KivXmlStrLen, a name already registered KivXmlregisterTypeIndex (the entry by
  // type index stays).
  void registerXmlInfo(KivInt typeIndex, KivXmlInfo* info);
  // The same into the table of descriptors of objects that are not extractables.
  void registerOtherXmlInfo(KivInt typeIndex, KivXmlInfo* info);
  KivXmlInfo* findXmlInfo(const char* tagName) const;
  KivXmlInfo* findOtherXmlInfo(const char* tagName) const;

  // The object's element appended to the parent (when given); null when the write failed (the class
  // name of the first object that failed stays in getFailedClassName).
  KivXmlElementI* writeObject(KivRtti* object, KivXmlWriter writer, KivXmlElementI* parent);
  // The object the element stands for, reading it when new; null when it cannot be read (the tag and
  // id are then recorded as unread).
  void* readElement(KivXmlReader reader, const KivXmlElementI* element);

  const char* getFailedClassName() const { return failedClass_.empty() ? nullptr : failedClass_.c_str(); }
  const std::vector<std::string>& getUnreadTags() const { return unreadTags_; }
  const std::vector<KivInt>& getUnreadIds() const { return unreadIds_; }

private:
  using NameTable = std::unordered_map<std::string, KivXmlInfo*>;
  void insertByName(NameTable& table, KivXmlInfo* info);
  void failedWrite(KivRtti* object);

  KivEnvI* env_;
  int policy_;
  std::vector<KivXmlInfo*> byIndex_;
  std::vector<std::string> unreadTags_;
  std::vector<KivInt> unreadIds_;
  std::string failedClass_;
  NameTable byName_;
  NameTable otherByName_;
  std::vector<std::unique_ptr<KivXmlInfo>> owned_;
};

class KivXmlContext {
public:
  explicit KivXmlContext(KivXmlContextI* impl = nullptr) : impl_(impl) {}
  KivXmlContextI* getImpl() const;

private:
  KivXmlContextI* impl_;
};

// ---- descriptors ----------------------------------------------------------------------------------------

// How one class is written and read. The base writes extractables by reference only and reads none.
class KivXmlInfo {
public:
  KivXmlInfo(KivXmlContextI* context, const char* text);
  virtual ~KivXmlInfo();
  KivXmlInfo(const KivXmlInfo&) = delete;
  KivXmlInfo& operator=(const KivXmlInfo&) = delete;

  virtual const char* getTagName() const { return "extractable"; }
  virtual KivXmlElementI* makeElement(KivXmlWriter writer);
  virtual bool writeContent(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element);
  virtual KivInt getTypeCode() const { return -1; }
  // writeContent for an extractable; KivXmlNotExtractable otherwise.
  virtual bool writeIfOfType(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element);
  virtual bool writeReference(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element);
  virtual bool writeExtractableReference(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element);
  virtual KivRtti* readObject(KivXmlReader reader, const KivXmlElementI* element);
  // Raises KivXmlReadExtractable here.
  virtual KivRtti* readExtractable(KivXmlReader reader, const KivXmlElementI* element);
  // The children first; null when one of them cannot be read.
  virtual KivRtti* readIfKnown(KivXmlReader reader, const KivXmlElementI* element);
  virtual KivRtti* read(KivXmlReader reader, const KivXmlElementI* element);
  virtual bool writeOther(KivXmlWriter writer, void* object, KivXmlElementI* element);
  virtual bool writeOtherIfOfType(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element);
  virtual void* readOther(KivXmlReader reader, const KivXmlElementI* element);
  virtual void* readOtherIfKnown(KivXmlReader reader, const KivXmlElementI* element);
  // Raises KivXmlwriteSolution here.
  virtual void writeSolution(KivXmlWriter writer, void* solution, KivXmlElementI* element);

  const char* getText() const { return text_.get(); }
  KivXmlContextI* getContext() const { return context_; }

protected:
  // Reads every child element in order (children with several child elements first); false when a
  // child that carries an "Id" cannot be read.
  bool resolveChildren(KivXmlReader reader, const KivXmlElementI* element);

private:
  KivXmlOwnedText text_;
  KivXmlContextI* context_;
};
