/*
 * Gives data loaders a base that refuses whatever they do not override. Value events such as
 * brackets, indices, names and items end in an Error that carries getTypeName() and, where there
 * is one, the offending name, index or value. Operations such as element lookup, database, sheet
 * and custom statements raise an internal error instead. Few events pass silently: the end of a
 * data source, a publish location and an invocation that names an element. KivQelDataElementLoader
 * calls these versions explicitly as its answer when no value loader is open, and its value
 * loaders inherit them.
 */
#include <string>

#include "kivqel/private/data_loader.h"

namespace {
// Reported with the line number in the internal errors below; nothing else uses it.
constexpr const char* LoaderUnit = "src/data/dataloaderimpl";

// An operation this loader does not support: an internal error naming it.
[[noreturn]] void unsupported(const char* operation, std::int32_t line) {
  // For "getElement" the text is "KivQelDataDefaultLoader::getElement". The temporary string lives
  // until the end of the full expression, so its characters are valid while the exception is
  // constructed.
  throw KivQelInternal((std::string("KivQelDataDefaultLoader::") + operation).c_str(), LoaderUnit, line);
}
}  // namespace

KIV_RTTI_DEFINE(KivQelDataDefaultLoader, KivQelDataConnectionHandlerI)

KivQelDataDefaultLoader::Error::~Error() = default;

// The three constructors share one message key and differ in how the index is added, so that an
// integer, a float and a string are each reported in their own form.
KivQelDataDefaultLoader::InvalidIndex::InvalidIndex(KivInt index)
    : Error(KivQelKeyId::DATA_002_DATA_PARSER_INVALID_INDEX) {
  addLongArgument(index);
}
KivQelDataDefaultLoader::InvalidIndex::InvalidIndex(KivNum index)
    : Error(KivQelKeyId::DATA_002_DATA_PARSER_INVALID_INDEX) {
  addNumArgument(index);
}
KivQelDataDefaultLoader::InvalidIndex::InvalidIndex(const char* index)
    : Error(KivQelKeyId::DATA_002_DATA_PARSER_INVALID_INDEX) {
  addStringArgument(index);
}
KivQelDataDefaultLoader::InvalidIndex::~InvalidIndex() = default;

KivQelDataDefaultLoader::ArraySize::ArraySize(KivInt size) : Error(KivQelKeyId::DATA_004_DATA_PARSER_ARRAY_SIZE) {
  addLongArgument(size);
}
KivQelDataDefaultLoader::ArraySize::~ArraySize() = default;

// The flag selects the message, not the argument: with key true the error is DATA_007, for a key
// tuple, with key false DATA_005. The count is reported as given in both cases.
KivQelDataDefaultLoader::TupleNotOpen::TupleNotOpen(KivInt count, bool key)
    : Error(key ? KivQelKeyId::DATA_007_DATA_PARSER_KEY_TUPLE_NOT_OPEN
                : KivQelKeyId::DATA_005_DATA_PARSER_TUPLE_NOT_OPEN) {
  addLongArgument(count);
}
KivQelDataDefaultLoader::TupleNotOpen::~TupleNotOpen() = default;

// Chosen as for TupleNotOpen: key true gives DATA_008, key false DATA_006.
KivQelDataDefaultLoader::TupleNotClosed::TupleNotClosed(KivInt count, bool key)
    : Error(key ? KivQelKeyId::DATA_008_DATA_PARSER_KEY_TUPLE_NOT_CLOSED
                : KivQelKeyId::DATA_006_DATA_PARSER_TUPLE_NOT_CLOSED) {
  addLongArgument(count);
}
KivQelDataDefaultLoader::TupleNotClosed::~TupleNotClosed() = default;

KivQelDataDefaultLoader::~KivQelDataDefaultLoader() = default;

// The answer for a loader without a type. The refusals put it first in their messages, so a
// derived loader overrides it to have its own type named there.
const char* KivQelDataDefaultLoader::getTypeName() const { return "?"; }

// ---- refusals ------------------------------------------------------------------------------------

void KivQelDataDefaultLoader::refuseElement(const char* name) const {
  Error error(KivQelKeyId::DATA_013_DATA_LOADER_ELEMENT_UNEXPECTED);
  // A null name becomes an empty text, so the message still gets both of its arguments.
  error.addStringArgument(getTypeName()).addStringArgument(name != nullptr ? name : "");
  throw error;
}

// Serves the start and the end of plain and indexed arrays alike; the message names the loader's
// type but not which of the four events was refused.
void KivQelDataDefaultLoader::refuseArray() const {
  Error error(KivQelKeyId::DATA_014_DATA_LOADER_ARRAY_UNEXPECTED);
  error.addStringArgument(getTypeName());
  throw error;
}

// Shared by plain and named tuples, at their start and at their end. Index tuples do not come
// here: they are refused as an index.
void KivQelDataDefaultLoader::refuseTuple() const {
  Error error(KivQelKeyId::DATA_015_DATA_LOADER_TUPLE_UNEXPECTED);
  error.addStringArgument(getTypeName());
  throw error;
}

void KivQelDataDefaultLoader::refuseSet() const {
  Error error(KivQelKeyId::DATA_016_DATA_LOADER_SET_UNEXPECTED);
  error.addStringArgument(getTypeName());
  throw error;
}

// The overloads let each index event pass its argument on unchanged; the argument's type picks
// both the overload and the way it is written into the message.
void KivQelDataDefaultLoader::refuseIndex(KivInt index) const {
  Error error(KivQelKeyId::DATA_010_DATA_LOADER_INDEX_UNEXPECTED);
  error.addStringArgument(getTypeName()).addLongArgument(index);
  throw error;
}

void KivQelDataDefaultLoader::refuseIndex(KivNum index) const {
  Error error(KivQelKeyId::DATA_010_DATA_LOADER_INDEX_UNEXPECTED);
  error.addStringArgument(getTypeName()).addNumArgument(index);
  throw error;
}

void KivQelDataDefaultLoader::refuseIndex(const char* index) const {
  Error error(KivQelKeyId::DATA_010_DATA_LOADER_INDEX_UNEXPECTED);
  error.addStringArgument(getTypeName()).addStringArgument(index);
  throw error;
}

// As with the indices, one overload for each item type keeps the refused value in its own form in
// the message.
void KivQelDataDefaultLoader::refuseItem(KivInt value) const {
  Error error(KivQelKeyId::DATA_012_DATA_LOADER_ITEM_UNEXPECTED);
  error.addStringArgument(getTypeName()).addLongArgument(value);
  throw error;
}

void KivQelDataDefaultLoader::refuseItem(KivNum value) const {
  Error error(KivQelKeyId::DATA_012_DATA_LOADER_ITEM_UNEXPECTED);
  error.addStringArgument(getTypeName()).addNumArgument(value);
  throw error;
}

void KivQelDataDefaultLoader::refuseItem(const char* value) const {
  Error error(KivQelKeyId::DATA_012_DATA_LOADER_ITEM_UNEXPECTED);
  error.addStringArgument(getTypeName()).addStringArgument(value);
  throw error;
}

// ---- the value protocol --------------------------------------------------------------------------

void KivQelDataDefaultLoader::startElement(const char* name, bool) { refuseElement(name); }
// An end has no element name to report, so the message shows the ";" in its place.
void KivQelDataDefaultLoader::endElement() { refuseElement(";"); }
// The message gets the fixed word "element"; the object passed in is not looked at and may be null
// here.
void KivQelDataDefaultLoader::addElement(KivQelElementI*) { refuseElement("element"); }

// Only an invocation without an element is refused. One that names an element returns without
// effect, and the function name plays no part in either case.
void KivQelDataDefaultLoader::invoke(const char* element, const char*) {
  if (element == nullptr) throw Error(KivQelKeyId::DATA_LOADER_INVOKE_UNEXPECTED);
}

void KivQelDataDefaultLoader::startArray() { refuseArray(); }
void KivQelDataDefaultLoader::endArray() { refuseArray(); }
void KivQelDataDefaultLoader::startIndexedArray() { refuseArray(); }
void KivQelDataDefaultLoader::endIndexedArray() { refuseArray(); }
void KivQelDataDefaultLoader::startTuple() { refuseTuple(); }
void KivQelDataDefaultLoader::endTuple() { refuseTuple(); }
void KivQelDataDefaultLoader::startNamedTuple() { refuseTuple(); }
void KivQelDataDefaultLoader::endNamedTuple() { refuseTuple(); }
void KivQelDataDefaultLoader::startSet() { refuseSet(); }
void KivQelDataDefaultLoader::endSet() { refuseSet(); }

// Overload resolution on the argument leads to the refusal for this index type; the next two do
// the same.
void KivQelDataDefaultLoader::addIntIndex(KivInt index) { refuseIndex(index); }
void KivQelDataDefaultLoader::addNumIndex(KivNum index) { refuseIndex(index); }
void KivQelDataDefaultLoader::addStringIndex(const char* index) { refuseIndex(index); }
// Refused with the name of the generic tuple type.
void KivQelDataDefaultLoader::startIndexTuple() { refuseIndex("<*>"); }
void KivQelDataDefaultLoader::endIndexTuple() { refuseIndex("<*>"); }

// Reports the name of a tuple component together with the loader's type. It has a message key of
// its own, apart from the ones for indices and items.
void KivQelDataDefaultLoader::addName(const char* name) {
  Error error(KivQelKeyId::DATA_011_DATA_LOADER_NAME_UNEXPECTED);
  error.addStringArgument(getTypeName()).addStringArgument(name);
  throw error;
}

void KivQelDataDefaultLoader::addInt(KivInt value) { refuseItem(value); }
void KivQelDataDefaultLoader::addNum(KivNum value) { refuseItem(value); }
void KivQelDataDefaultLoader::addString(const char* value) { refuseItem(value); }
// Accepted, not refused: the file reader sends this event after each completed read, also to a
// handler that has nothing to check at that point.
void KivQelDataDefaultLoader::endDataSource(KivQelDataSourceI*) {}
void KivQelDataDefaultLoader::setPublishLocation(const KivQelLocationI*) {}

// ---- operations the default loader does not support ----------------------------------------------

KivQelElementI* KivQelDataDefaultLoader::getElement(const char*) { unsupported("getElement", __LINE__); }
// __LINE__ is expanded here, at the call, so the internal error shows the line of the refused
// operation. Taken inside unsupported() it would be the same for all of them.
void KivQelDataDefaultLoader::executePrepare(const char*) { unsupported("executePrepare", __LINE__); }
void KivQelDataDefaultLoader::dbConnection(const char*, const char*, const char*) {
  unsupported("dbConnection", __LINE__);
}
void KivQelDataDefaultLoader::dbAddParameter(const char*) { unsupported("dbAddParameter", __LINE__); }
void KivQelDataDefaultLoader::dbReadElement(const char*, const char*, const char*) {
  unsupported("dbReadElement", __LINE__);
}
void KivQelDataDefaultLoader::dbReadElements(KivArray, const char*, const char*) {
  unsupported("dbReadElements", __LINE__);
}
void KivQelDataDefaultLoader::dbUpdateElement(const char*, const char*, const char*) {
  unsupported("dbUpdateElement", __LINE__);
}
void KivQelDataDefaultLoader::dbExecute(const char*, const char*) { unsupported("dbExecute", __LINE__); }
void KivQelDataDefaultLoader::sheetConnection(const char*, const char*) { unsupported("sheetConnection", __LINE__); }
void KivQelDataDefaultLoader::sheetReadElement(const char*, const char*, const char*) {
  unsupported("sheetReadElement", __LINE__);
}
void KivQelDataDefaultLoader::sheetWriteElement(const char*, const char*, const char*) {
  unsupported("sheetWriteElement", __LINE__);
}
// A connection handler derived from this class has to override this one even if it has no custom
// connectors: the scanner calls it to test possible custom keywords, and would get an internal
// error instead of false. No return statement is needed, as unsupported() is declared noreturn.
bool KivQelDataDefaultLoader::handlesCustom(const char*) { unsupported("handlesCustom", __LINE__); }
void KivQelDataDefaultLoader::customConnection(const char*, const char*, const char*, const char*) {
  unsupported("customConnection", __LINE__);
}
void KivQelDataDefaultLoader::customRead(const char*, const char*, const char*, const char*) {
  unsupported("customRead", __LINE__);
}
void KivQelDataDefaultLoader::customPublish(const char*, const char*, const char*, const char*) {
  unsupported("customPublish", __LINE__);
}
