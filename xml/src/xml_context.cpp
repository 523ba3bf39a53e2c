// The serialisation context: descriptors by type index and by tag, readers, writers and ids.
#include "kivxml/xml_context.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kiv/extractable.h"
#include "kivxml/xml_parse_error.h"

const char* const KivXmlStrLen::DefaultMessage = "XML are limited to 256 characters";
const char* const KivXmlregisterTypeIndex::DefaultMessage = "Problem in the register of the xml classes.";
const char* const KivXmlNotExtractable::DefaultMessage = "The object is not an KivExtractable";
const char* const KivXmlReadExtractable::DefaultMessage = "ERROR: Try to read a KivExtractable from the XML file.";
const char* const KivXmlwriteSolution::DefaultMessage = "Bad method called.";
KivXmlStrLen::~KivXmlStrLen() = default;
KivXmlregisterTypeIndex::~KivXmlregisterTypeIndex() = default;
KivXmlNotExtractable::~KivXmlNotExtractable() = default;
KivXmlReadExtractable::~KivXmlReadExtractable() = default;
KivXmlwriteSolution::~KivXmlwriteSolution() = default;

namespace {

// idToText writes this value and its negative as words, and textToId turns the words back into the
// numbers.
constexpr KivInt IdInfinity = 9007199254740991;

// The limit itself is already too long; a null name passes.
void checkTagLength(const char* name) {
  if (name != nullptr && std::strlen(name) >= KivXmlMaxTagLength) throw KivXmlStrLen();
}

// Answers null both for a null object and for one that is not extractable, so callers use it as a
// type test.
KivExtractableI* asExtractable(KivRtti* object) {
  return object != nullptr && object->isType(KivExtractableI::GetTypeInfo()) ? dynamic_cast<KivExtractableI*>(object)
                                                                             : nullptr;
}

// Element reads nest no deeper than parsed documents do.
class ReadDepth {
public:
  // The count lives in the reader, so readElement and resolveChildren, which call each other, draw
  // on one limit.
  explicit ReadDepth(KivXmlReaderI* reader) : reader_(reader) {
    if (++reader_->depth > KivXmlMaxNesting) {
      // The destructor does not run when the constructor throws, so the count is taken back here.
      --reader_->depth;
      throw KivWrongUsage("KivXmlReader: elements nest too deeply");
    }
  }
  ~ReadDepth() { --reader_->depth; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;

private:
  KivXmlReaderI* reader_;
};

}  // namespace

// ---- the id table -------------------------------------------------------------------------------------

// The dense part grows to an id only while the id stays within this many entries past twice the
// objects stored; larger ids are kept aside.
constexpr std::size_t DenseSlack = 1024;

// Records an object under an id, replacing what was there. The typed pointer may be null;
// isObjectOfType then answers false for that id.
void KivXmlObjectHandler::addLink2Obj(KivXmlObjectHandler* table, KivInt id, void* object, KivRtti* typed) {
  if (id < 0) throw KivWrongUsage("KivXmlObjectHandler::addLink2Obj : index is negative");
  if (id > KivXmlMaxObjectId) throw KivWrongUsage("KivXmlObjectHandler::addLink2Obj : index is too large");
  if (table == nullptr) throw KivEmptyHandleException();
  const auto index = static_cast<std::size_t>(id);
  if (index >= table->objects_.size()) {
    // With an empty table the limit is 1024: id 1023 grows the vectors to 1024 entries, while id
    // 1024 is kept aside. Without the limit a single large id in a file would allocate an entry
    // for every id below it.
    if (index >= 2 * (table->objects_.size() + table->far_.size()) + DenseSlack) {
      table->far_[id] = Entry{object, typed};
      return;
    }
    // Both vectors grow together, since find checks the bound of the first one only and then
    // indexes both.
    table->objects_.resize(index + 1, nullptr);
    table->typed_.resize(index + 1, nullptr);
  }
  // An entry kept aside under the same id is replaced.
  if (!table->far_.empty()) table->far_.erase(id);
  table->objects_[index] = object;
  table->typed_[index] = typed;
}

KivXmlObjectHandler::Entry KivXmlObjectHandler::find(KivInt id) const {
  const auto index = static_cast<std::size_t>(id);
  // An empty dense entry does not settle the matter, because the vectors may have grown past an id
  // kept aside earlier. Take id 1024 kept aside, then 1023 and 3000 stored densely: entry 1024
  // exists but is null, and the object is still found in the other part.
  if (index < objects_.size() && objects_[index] != nullptr) return Entry{objects_[index], typed_[index]};
  const auto far = far_.find(id);
  return far != far_.end() ? far->second : Entry{nullptr, nullptr};
}

// A negative id throws even without a table; an unknown id or a null table answers null.
void* KivXmlObjectHandler::getObjectById(const KivXmlObjectHandler* table, KivInt id) {
  if (id < 0) throw KivWrongUsage("KivXmlObjectHandler::getObjectById : index is negative");
  return table != nullptr ? table->find(id).object : nullptr;
}

KivRtti* KivXmlObjectHandler::getTypedObjectById(const KivXmlObjectHandler* table, KivInt id) {
  if (id < 0) throw KivWrongUsage("KivXmlObjectHandler::getObjectById : index is negative");
  return table != nullptr ? table->find(id).typed : nullptr;
}

// ---- writers ------------------------------------------------------------------------------------------

KivInt KivXmlWriterI::getOrAssignId(const void* object) {
  // The first request numbers the object and later ones repeat that number, so all references to
  // an object agree. Objects are told apart by address.
  const auto found = ids_.find(object);
  if (found != ids_.end()) return found->second;
  const KivInt id = nextId();
  ids_.emplace(object, id);
  return id;
}

// Unlike getOrAssignId this assigns nothing, so it can tell whether an object has been numbered
// yet. The id is left untouched when the answer is false.
bool KivXmlWriterI::findId(const void* object, KivInt& id) const {
  const auto found = ids_.find(object);
  if (found == ids_.end()) return false;
  id = found->second;
  return true;
}

KivXmlWriterI* KivXmlWriter::getImpl() const {
  if (impl_ == nullptr) throw KivWrongUsage("KivXmlWriter: using empty handle");
  return impl_;
}

KivXmlElementI* KivXmlWriter::createElement(const char* name) const {
  // Called for its check alone: an empty handle throws before anything is allocated.
  getImpl();
  return new KivXmlElement(name);
}

void KivXmlWriter::addAttribute(KivXmlElementI* element, const char* name, const char* value) const {
  getImpl();
  element->appendAttribute(new KivXmlAttribute(name, value));
}

void KivXmlWriter::addChild(KivXmlElementI* parent, KivXmlNodeI* child) const {
  getImpl();
  parent->addChild(child);
}

KivInt KivXmlWriter::getOrAssignId(const void* object) const { return getImpl()->getOrAssignId(object); }

std::string KivXmlWriter::idToText(KivInt id) {
  if (id == IdInfinity) return "Infinity";
  if (id == -IdInfinity) return "-Infinity";
  return std::to_string(id);
}

// The lenient conversion: null gives 0, and reading stops at the first character that is no digit,
// so "12x" gives 12. Use readId where bad text must be noticed.
KivInt KivXmlWriter::textToId(const char* text) {
  if (text == nullptr) return 0;
  if (std::strcmp(text, "Infinity") == 0) return IdInfinity;
  if (std::strcmp(text, "-Infinity") == 0) return -IdInfinity;
  return std::strtoll(text, nullptr, 10);
}

// The strict conversion: an optional minus and then digits only, or one of the two words for
// infinity. An empty text, "-", "+5" and " 5" are refused, and the id is then left unchanged.
bool KivXmlWriter::readId(const char* text, KivInt& id) {
  if (text == nullptr) return false;
  if (std::strcmp(text, "Infinity") == 0 || std::strcmp(text, "-Infinity") == 0) {
    id = textToId(text);
    return true;
  }
  const char* digits = text[0] == '-' ? text + 1 : text;
  if (digits[0] == '\0') return false;
  for (const char* p = digits; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  // strtoll clamps a number that is too large and reports it through errno alone, which it does
  // not reset on success. With the reset, 99999999999999999999 is refused and an old error is not
  // mistaken for a new one.
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE) return false;
  id = value;
  return true;
}

// ---- readers ------------------------------------------------------------------------------------------

KivXmlReaderI* KivXmlReader::getImpl() const {
  if (impl_ == nullptr) throw KivWrongUsage("KivXmlReader: using empty handle");
  return impl_;
}

void KivXmlReader::addLink(KivInt id, void* object, KivRtti* typed) const {
  KivXmlObjectHandler::addLink2Obj(&getImpl()->getIdTable(), id, object, typed);
}

void* KivXmlReader::getObjectById(KivInt id) const {
  return KivXmlObjectHandler::getObjectById(&getImpl()->getIdTable(), id);
}

bool KivXmlReader::isObjectOfType(KivInt id, KivTypeToken type) const {
  KivRtti* object = KivXmlObjectHandler::getTypedObjectById(&getImpl()->getIdTable(), id);
  return object != nullptr && object->isType(type);
}

// A missing attribute answers false and leaves the id alone; text that is no id, or an id above
// the maximum, throws. Negative ids get through, so callers that need an index test the sign
// themselves.
bool KivXmlReader::getIdAttribute(const KivXmlElementI* element, const char* name, KivInt& id) const {
  const char* text = getAttributeValue(element, name);
  if (text == nullptr) return false;
  KivInt value = 0;
  if (!KivXmlWriter::readId(text, value)) {
    const std::string message = std::string("KivXmlReader: the ") + name + " \"" + text + "\" is not an id";
    throw KivWrongUsage(message.c_str(), 1);
  }
  if (value > KivXmlMaxObjectId) {
    const std::string message = std::string("KivXmlReader: the ") + name + " \"" + text + "\" is larger than " +
                                std::to_string(KivXmlMaxObjectId);
    throw KivWrongUsage(message.c_str(), 1);
  }
  id = value;
  return true;
}

// A null element counts as one without attributes, which lets findElementId pass on a first child
// that does not exist.
const char* KivXmlReader::getAttributeValue(const KivXmlElementI* element, const char* name) const {
  getImpl();
  return element != nullptr ? element->getAttributeValue(name) : nullptr;
}

KivXmlElementI* KivXmlReader::findChildElement(const KivXmlElementI* element, const char* name) const {
  getImpl();
  return KivXmlFindChildElement(element, name, nullptr);
}

// Text, comments and other nodes before the first element are passed over.
KivXmlElementI* KivXmlReader::firstChildElement(const KivXmlElementI* element) const {
  getImpl();
  if (element == nullptr) return nullptr;
  KivXmlNodeIterator children(element->getChildren());
  while (children.hasNext()) {
    KivXmlNodeI* child = children.next();
    if (child->getType() == KivXmlElementNode) return static_cast<KivXmlElementI*>(child);
  }
  return nullptr;
}

KivInt KivXmlReader::countChildElements(const KivXmlElementI* element) const {
  getImpl();
  KivInt count = 0;
  if (element == nullptr) return 0;
  KivXmlNodeIterator children(element->getChildren());
  while (children.hasNext())
    if (children.next()->getType() == KivXmlElementNode) ++count;
  return count;
}

KivEnvI* KivXmlReader::getEnv() const { return getImpl()->getEnv(); }

// Tries the element and then its first child element, and on each "Id" before "RefId". An id
// counts only when an object is already linked to it, so this is of use after the children have
// been read.
bool KivXmlReader::findElementId(const KivXmlElementI* element, KivInt& id) const {
  const KivXmlElementI* candidates[] = {element, firstChildElement(element)};
  for (const KivXmlElementI* candidate : candidates) {
    for (const char* name : {"Id", "RefId"}) {
      KivInt value = 0;
      if (getIdAttribute(candidate, name, value) && value >= 0 && getObjectById(value) != nullptr) {
        id = value;
        return true;
      }
    }
  }
  return false;
}

// ---- the context --------------------------------------------------------------------------------------

KivXmlContextI* KivXmlContext::getImpl() const {
  if (impl_ == nullptr) throw KivWrongUsage("KivXmlContext: using empty handle");
  return impl_;
}

KivXmlContextI::KivXmlContextI(KivEnvI* env, int policy) : env_(env), policy_(policy) {}

KivXmlContextI::~KivXmlContextI() = default;

// A tag may be registered once per table; a second descriptor for it throws. A null tag is stored
// as the empty string, and the find methods map null the same way.
void KivXmlContextI::insertByName(NameTable& table, KivXmlInfo* info) {
  const char* name = info->getTagName();
  checkTagLength(name);
  if (!table.emplace(name != nullptr ? name : "", info).second) throw KivXmlregisterTypeIndex();
}

// A negative type index registers the descriptor by tag alone: readElement can find it,
// writeObject cannot. A later descriptor with the same index takes over the entry.
void KivXmlContextI::registerXmlInfo(KivInt typeIndex, KivXmlInfo* info) {
  owned_.emplace_back(info);
  if (typeIndex >= 0) {
    if (static_cast<std::size_t>(typeIndex) >= byIndex_.size()) byIndex_.resize(typeIndex + 1, nullptr);
    byIndex_[static_cast<std::size_t>(typeIndex)] = info;
  }
  insertByName(byName_, info);
}

// Shares the index table with registerXmlInfo but has its own tag table, so one tag may stand in
// both. readElement asks the other table first and uses this one for objects handled as plain
// pointers.
void KivXmlContextI::registerOtherXmlInfo(KivInt typeIndex, KivXmlInfo* info) {
  owned_.emplace_back(info);
  if (typeIndex >= 0) {
    if (static_cast<std::size_t>(typeIndex) >= byIndex_.size()) byIndex_.resize(typeIndex + 1, nullptr);
    byIndex_[static_cast<std::size_t>(typeIndex)] = info;
  }
  insertByName(otherByName_, info);
}

KivXmlInfo* KivXmlContextI::findXmlInfo(const char* tagName) const {
  const auto found = byName_.find(tagName != nullptr ? tagName : "");
  return found != byName_.end() ? found->second : nullptr;
}

KivXmlInfo* KivXmlContextI::findOtherXmlInfo(const char* tagName) const {
  const auto found = otherByName_.find(tagName != nullptr ? tagName : "");
  return found != otherByName_.end() ? found->second : nullptr;
}

// The first recorded class name is kept; later failures do not overwrite it.
void KivXmlContextI::failedWrite(KivRtti* object) {
  if (failedClass_.empty()) failedClass_ = object->getClassName();
}

// Writes an object in full under an "Id" the first time and as a "RefId" afterwards. The element
// is appended to the parent only once its content is complete; with a null parent the caller
// receives an element that hangs in no tree. Null means that the write failed and the class was
// recorded.
KivXmlElementI* KivXmlContextI::writeObject(KivRtti* object, KivXmlWriter writer, KivXmlElementI* parent) {
  const KivInt index = object->getTypeIndex();
  KivXmlInfo* info = index >= 0 && static_cast<std::size_t>(index) < byIndex_.size() ? byIndex_[index] : nullptr;
  if (info == nullptr) {
    // Under policy -1 an object without descriptor becomes an "Unknown" element carrying its class
    // name; under other policies it is a failed write.
    if (policy_ != -1) {
      failedWrite(object);
      return nullptr;
    }
    KivXmlElementI* unknown = writer.createElement("Unknown");
    writer.addAttribute(unknown, "name", object->getClassName());
    if (parent != nullptr) parent->addChild(unknown);
    return unknown;
  }
  KivInt id = 0;
  // Must come before getOrAssignId, after which the object would look as if it had been written
  // already.
  const bool known = writer.getImpl()->findId(object, id);
  // Held here so that a failed or throwing write deletes the half-built element.
  std::unique_ptr<KivXmlElementI> element(info->makeElement(writer));
  bool written = false;
  if (!known) {
    KivExtractableI* extractable = asExtractable(object);
    if (extractable != nullptr && extractable->getName() != nullptr)
      writer.addAttribute(element.get(), "name", extractable->getName());
    // The id is assigned before the content is written, so an object that reaches itself through
    // its content is written there as a reference instead of without end.
    writer.addAttribute(element.get(), "Id", KivXmlWriter::idToText(writer.getOrAssignId(object)).c_str());
    written = info->writeIfOfType(writer, object, element.get());
  } else {
    written = info->writeReference(writer, object, element.get());
  }
  if (!written) {
    failedWrite(object);
    return nullptr;
  }
  if (parent != nullptr) parent->addChild(element.get());
  return element.release();
}

// Turns an element into an object: an "Id" not yet linked is read through the descriptor of its
// tag, a "RefId" is looked up, and an element with neither leads on to its first child element.
// Null when nothing comes of it.
void* KivXmlContextI::readElement(KivXmlReader reader, const KivXmlElementI* element) {
  ReadDepth depth(reader.getImpl());
  // Elements without id of their own stand for their first child element.
  while (element != nullptr) {
    KivInt id = 0;
    if (reader.getIdAttribute(element, "Id", id) && (id < 0 || reader.getObjectById(id) == nullptr)) {
      const char* tag = element->getName() != nullptr ? element->getName() : "";
      checkTagLength(tag);
      // A tag found in the first table is not tried in the other one, even when its read fails.
      if (KivXmlInfo* info = findXmlInfo(tag)) {
        if (KivRtti* object = info->read(reader, element)) {
          // The link is made after the read returns, so while the children are read this method
          // has not yet linked the enclosing object.
          reader.addLink(id, object, object);
          return object;
        }
      } else if (KivXmlInfo* other = findOtherXmlInfo(tag)) {
        if (void* object = other->readOtherIfKnown(reader, element)) {
          reader.addLink(id, object);
          return object;
        }
      }
      // Reached for an unknown tag and for a failed read alike. Tag and id go to the same position
      // of two parallel lists.
      unreadTags_.emplace_back(tag);
      unreadIds_.push_back(id);
      return nullptr;
    }
    // Only objects linked so far are found, so a reference placed before its object answers null.
    if (reader.getIdAttribute(element, "RefId", id)) return reader.getObjectById(id);
    element = reader.firstChildElement(element);
  }
  return nullptr;
}

// ---- descriptors --------------------------------------------------------------------------------------

KivXmlInfo::KivXmlInfo(KivXmlContextI* context, const char* text) : context_(context) { text_.copy(text); }

KivXmlInfo::~KivXmlInfo() = default;

KivXmlElementI* KivXmlInfo::makeElement(KivXmlWriter writer) { return writer.createElement(getTagName()); }

// Answering false makes writeObject drop the element, so a descriptor that inherits this body
// writes nothing.
bool KivXmlInfo::writeContent(KivXmlWriter, KivRtti*, KivXmlElementI*) { return false; }

bool KivXmlInfo::writeIfOfType(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) {
  if (asExtractable(object) == nullptr) throw KivXmlNotExtractable();
  return writeContent(writer, object, element);
}

// Extractables take the way through writeExtractableReference, whose body here writes the same
// attribute.
bool KivXmlInfo::writeReference(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) {
  if (asExtractable(object) != nullptr) return writeExtractableReference(writer, object, element);
  writer.addAttribute(element, "RefId", KivXmlWriter::idToText(writer.getOrAssignId(object)).c_str());
  return true;
}

bool KivXmlInfo::writeExtractableReference(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) {
  writer.addAttribute(element, "RefId", KivXmlWriter::idToText(writer.getOrAssignId(object)).c_str());
  return true;
}

KivRtti* KivXmlInfo::readObject(KivXmlReader reader, const KivXmlElementI* element) {
  return readExtractable(reader, element);
}

// The end of the chain from read over readIfKnown and readObject: a descriptor that replaces none
// of these steps throws here once its children are resolved.
KivRtti* KivXmlInfo::readExtractable(KivXmlReader, const KivXmlElementI*) { throw KivXmlReadExtractable(); }

// The children are read and linked first, so that readObject can look them up by id. If one fails
// the object is not attempted, and readElement lists its tag as unread.
KivRtti* KivXmlInfo::readIfKnown(KivXmlReader reader, const KivXmlElementI* element) {
  return resolveChildren(reader, element) ? readObject(reader, element) : nullptr;
}

KivRtti* KivXmlInfo::read(KivXmlReader reader, const KivXmlElementI* element) { return readIfKnown(reader, element); }

bool KivXmlInfo::writeOther(KivXmlWriter, void*, KivXmlElementI*) { return false; }

bool KivXmlInfo::writeOtherIfOfType(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) {
  if (asExtractable(object) == nullptr) throw KivXmlNotExtractable();
  return writeOther(writer, object, element);
}

void* KivXmlInfo::readOther(KivXmlReader, const KivXmlElementI*) { return nullptr; }

// Works as readIfKnown does, but for objects without a typed pointer.
void* KivXmlInfo::readOtherIfKnown(KivXmlReader reader, const KivXmlElementI* element) {
  return resolveChildren(reader, element) ? readOther(reader, element) : nullptr;
}

void KivXmlInfo::writeSolution(KivXmlWriter, void*, KivXmlElementI*) { throw KivXmlwriteSolution(); }

// Reads the child elements in document order, so a child may refer to a sibling before it. Stops
// at the first failure; objects linked until then stay in the table.
bool KivXmlInfo::resolveChildren(KivXmlReader reader, const KivXmlElementI* element) {
  ReadDepth depth(reader.getImpl());
  KivXmlNodeIterator children(element->getChildren());
  while (children.hasNext()) {
    KivXmlNodeI* node = children.next();
    if (node->getType() != KivXmlElementNode) continue;
    auto* child = static_cast<KivXmlElementI*>(node);
    // readElement follows only the first child of an element without id, so an element holding two
    // or more has them all read here first. For a list of three items without "Id", the second and
    // third would otherwise be missed.
    if (reader.countChildElements(child) > 1 && !resolveChildren(reader, child)) return false;
    KivInt id = 0;
    // A null result is a failure only if the child has an "Id". A wrapper that yields no object,
    // or a reference to an unknown id, does not stop the loop.
    if (context_->readElement(reader, child) == nullptr && reader.getIdAttribute(child, "Id", id)) return false;
  }
  return true;
}
