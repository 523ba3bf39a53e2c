/*
 * Builds the values of data elements from the events of the parser and puts them into the element
 * store. startElement() fetches the declared value and pushes a value loader for it, the root;
 * bracket, index, name and item events then go to the loader on top of the stack. When the root is
 * popped, its value is defined or redefined in the store under the element's name. The name, the
 * root and the stack belong together: one element is open at a time, and the next can start only
 * after the root was popped or abandoned.
 */
#include "kiv/env.h"
#include "kiv/owned.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/db_connector.h"
#include "kivqel/private/sheet_connections.h"
#include "kivqel/private/type.h"
#include "value_loaders.h"

KIV_RTTI_DEFINE(KivQelDataElementLoader, KivQelDataDefaultLoader)

KivQelDataElementStoreI::~KivQelDataElementStoreI() = default;

// This and the next three are defaults for a store without the optional services: they answer null
// or false, and a store that has the service overrides them.
KivDiscreteDataCollectionI* KivQelDataElementStoreI::makeArrayComponent(const KivQelType*, const char*) {
  return nullptr;
}

const KivQelType* KivQelDataElementStoreI::getPendingType(const char*) { return nullptr; }

bool KivQelDataElementStoreI::hasElement(const char*) { return false; }

bool KivQelDataElementStoreI::adopt(KivRttiEnvObjectI*) { return false; }

KivQelDataElementLoader::KivQelDataElementLoader(KivEnvI* env, KivQelDataElementStoreI* store,
                                                 KivQelErrorHandlerI* errorHandler)
    : KivQelDataDefaultLoader(env), store_(store), errorHandler_(errorHandler) {}

// Store, model and error handler must outlive the loader, since ending the custom handlers uses
// them. Value loaders still on the stack belong to an unfinished element: they are deleted and
// their value is not stored.
KivQelDataElementLoader::~KivQelDataElementLoader() {
  db_.reset();
  endCustomHandlers();
  for (ValueLoader* loader : stack_) delete loader;
}

// The flag holds until the next call and decides, for each element that follows, between define()
// and redefine() in the store.
void KivQelDataElementLoader::setDataSource(KivQelDataSourceI* source, bool redefining) {
  source_ = source;
  redefining_ = redefining;
}

// ---- elements ------------------------------------------------------------------------------------

void KivQelDataElementLoader::startElement(const char* name, bool lookUpResolved) {
  // Refuses an element inside another one.
  if (elementName_ != nullptr || !stack_.empty()) refuseElement(name);
  pendingCustom_ = nullptr;
  // Only a plain first definition asks for a pending element; a lookup of resolved elements or a
  // redefinition accepts any.
  KivQelValue value = !lookUpResolved && !redefining_ ? store_->getPending(name) : store_->getAny(name);
  ValueLoader* loader = pushValueLoader(value);
  // Set after the push, so that a push that throws leaves no element marked as open.
  elementName_ = env_->intern(name);
  root_ = loader;
  // The root loader already stands for the outer value, so its own opening bracket must not reach
  // it. For [1, 2] the "[" only clears this flag, while 1, 2 and "]" go to the loader.
  openingExpected_ = true;
}

void KivQelDataElementLoader::endElement() {
  // A loader still on the stack means that the value is incomplete.
  if (!stack_.empty()) refuseElement(";");
}

KivQelElementI* KivQelDataElementLoader::getElement(const char* name) { return store_->getElement(name); }

void KivQelDataElementLoader::addElement(KivQelElementI* element) {
  const char* name = element->getName();
  if (elementName_ != nullptr || !stack_.empty()) refuseElement(name);
  // The source can also ask for a redefinition of this one element.
  const bool redefining = redefining_ || (source_ != nullptr && source_->redefinesElements(name, element->getValue()));
  const KivQelValue declared = redefining ? store_->getAny(name) : store_->getPending(name);
  KivQelValue value = element->getValue();
  // The value is stored with the type declared in the store, not with the one it brought along.
  value.setType(declared.getType());
  if (redefining)
    store_->redefine(name, value);
  else
    store_->define(name, value);
}

void KivQelDataElementLoader::endDataSource(KivQelDataSourceI* source) {
  // A name still set at the end of the source means that the data stopped in the middle of an
  // element.
  if (elementName_ == nullptr) return;
  KivQelExceptionImpl error(KivQelKeyId::DATA_019_DATA_LOADER_ELEMENT_EOF_UNEXPECTED);
  error.addStringArgument(source != nullptr ? source->getName() : "").addStringArgument(elementName_);
  throw error;
}

void KivQelDataElementLoader::setPublishLocation(const KivQelLocationI* location) { publishLocation_ = location; }

// The parser's intern() puts '\x01' before a text that refers to an element, and refuses that
// character at the start of an ordinary one. So "\x01path" yields the text of element "path",
// while null and unmarked texts come back unchanged. An element that holds no text is an error.
const char* KivQelDataElementLoader::resolveStringArgument(const char* text) {
  if (text == nullptr || text[0] != '\x01') return text;
  const char* name = text + 1;
  KivQelValue value = store_->get(name);
  if (value.getKind() != KivQelValue::Text) {
    KivQelExceptionImpl error(KivQelKeyId::DATA_018_DATA_LOADER_ELEMENT_STRING_UNDEFINED);
    error.addStringArgument(name);
    throw error;
  }
  return value.getText();
}

// ---- the stack of value loaders ------------------------------------------------------------------

KivQelDataElementLoader::ValueLoader* KivQelDataElementLoader::pushValueLoader(const KivQelValue& value,
                                                                               std::string* indexText) {
  ValueLoader* loader = KivQelMakeValueLoader(this, value, indexText);
  pushValueLoader(loader);
  return loader;
}

void KivQelDataElementLoader::pushValueLoader(ValueLoader* loader) {
  // Takes ownership in every case: if push_back throws, the guard deletes the loader.
  KivOwned<ValueLoader> guard(loader);
  stack_.push_back(loader);
  (void)guard.release();
}

// Needs a non-empty stack. The value and the comparison with the root are taken before the loader
// is deleted.
void KivQelDataElementLoader::popValueLoader() {
  ValueLoader* loader = stack_.back();
  stack_.pop_back();
  KivQelValue value = loader->getValue();
  bool wasRoot = loader == root_;
  delete loader;
  if (!wasRoot) return;
  const char* name = elementName_;
  // Cleared before the store is called, so that a definition that throws leaves the loader ready
  // for another element.
  root_ = nullptr;
  elementName_ = nullptr;
  if (redefining_)
    store_->redefine(name, value);
  else
    store_->define(name, value);
}

// Drops a loader without storing its value. A loader that is not on top is left alone; dropping
// the root also closes the element.
void KivQelDataElementLoader::abandonValueLoader(ValueLoader* loader) noexcept {
  if (stack_.empty() || stack_.back() != loader) return;
  stack_.pop_back();
  if (loader == root_) {
    root_ = nullptr;
    elementName_ = nullptr;
  }
  delete loader;
}

// Deletes from the top down, so nested loaders go before the ones that contain them, and resets
// the state so that startElement() accepts a new element.
void KivQelDataElementLoader::abandonElement() noexcept {
  while (!stack_.empty()) {
    delete stack_.back();
    stack_.pop_back();
  }
  root_ = nullptr;
  elementName_ = nullptr;
  openingExpected_ = false;
}

KivQelDataElementLoader::ValueLoader* KivQelDataElementLoader::top() {
  // Each forwarded event comes through here, so a pending abort is raised at the next event.
  if (errorHandler_ != nullptr && errorHandler_->getAbortState() > 0) errorHandler_->raiseAbort();
  return stack_.empty() ? nullptr : stack_.back();
}

// False without a root or without a type, so the opening bracket is then refused.
bool KivQelDataElementLoader::elementTypeIs(bool (KivQelType::*test)() const) const {
  return root_ != nullptr && root_->getType() != nullptr && (root_->getType()->*test)();
}

// Forwards an event to the top loader; the default answer with an empty stack; the element's own
// opening bracket is taken here when the element's type matches it, refused when it does not.
#define KIV_QEL_FORWARD(call, defaultCall, isOpening, matches) \
  ValueLoader* loader = top();                                 \
  if (loader == nullptr) return defaultCall;                   \
  if ((isOpening) && openingExpected_ && loader == root_) {    \
    if (!(matches)) return defaultCall;                        \
    openingExpected_ = false;                                  \
    return;                                                    \
  }                                                            \
  loader->call

void KivQelDataElementLoader::startArray() {
  KIV_QEL_FORWARD(startArray(), KivQelDataDefaultLoader::startArray(), true, elementTypeIs(&KivQelType::isArray));
}
void KivQelDataElementLoader::startIndexedArray() {
  // Value loaders get the same startArray() for plain and indexed arrays; endIndexedArray()
  // likewise becomes endArray().
  KIV_QEL_FORWARD(startArray(), KivQelDataDefaultLoader::startIndexedArray(), true,
                  elementTypeIs(&KivQelType::isArray));
}
void KivQelDataElementLoader::startTuple() {
  KIV_QEL_FORWARD(startTuple(), KivQelDataDefaultLoader::startTuple(), true, elementTypeIs(&KivQelType::isTuple));
}
void KivQelDataElementLoader::startNamedTuple() {
  KIV_QEL_FORWARD(startNamedTuple(), KivQelDataDefaultLoader::startNamedTuple(), true,
                  elementTypeIs(&KivQelType::isTuple));
}
void KivQelDataElementLoader::startSet() {
  KIV_QEL_FORWARD(startSet(), KivQelDataDefaultLoader::startSet(), true, elementTypeIs(&KivQelType::isSet));
}
void KivQelDataElementLoader::endArray() {
  // Closing events are not openings, so the element's own closing bracket also reaches its loader,
  // unlike the opening one.
  KIV_QEL_FORWARD(endArray(), KivQelDataDefaultLoader::endArray(), false, false);
}
void KivQelDataElementLoader::endIndexedArray() {
  KIV_QEL_FORWARD(endArray(), KivQelDataDefaultLoader::endIndexedArray(), false, false);
}
void KivQelDataElementLoader::endTuple() {
  KIV_QEL_FORWARD(endTuple(), KivQelDataDefaultLoader::endTuple(), false, false);
}
void KivQelDataElementLoader::endNamedTuple() {
  KIV_QEL_FORWARD(endNamedTuple(), KivQelDataDefaultLoader::endNamedTuple(), false, false);
}
void KivQelDataElementLoader::endSet() { KIV_QEL_FORWARD(endSet(), KivQelDataDefaultLoader::endSet(), false, false); }
void KivQelDataElementLoader::addIntIndex(KivInt index) {
  KIV_QEL_FORWARD(addIntIndex(index), KivQelDataDefaultLoader::addIntIndex(index), false, false);
}
void KivQelDataElementLoader::addNumIndex(KivNum index) {
  KIV_QEL_FORWARD(addNumIndex(index), KivQelDataDefaultLoader::addNumIndex(index), false, false);
}
void KivQelDataElementLoader::addStringIndex(const char* index) {
  KIV_QEL_FORWARD(addStringIndex(index), KivQelDataDefaultLoader::addStringIndex(index), false, false);
}
void KivQelDataElementLoader::addName(const char* name) {
  KIV_QEL_FORWARD(addName(name), KivQelDataDefaultLoader::addName(name), false, false);
}
void KivQelDataElementLoader::startIndexTuple() {
  KIV_QEL_FORWARD(startIndexTuple(), KivQelDataDefaultLoader::startIndexTuple(), false, false);
}
void KivQelDataElementLoader::endIndexTuple() {
  KIV_QEL_FORWARD(endIndexTuple(), KivQelDataDefaultLoader::endIndexTuple(), false, false);
}
void KivQelDataElementLoader::addInt(KivInt value) {
  KIV_QEL_FORWARD(addInt(value), KivQelDataDefaultLoader::addInt(value), false, false);
}
// Returns how many integers were taken; the parser offers the rest again. Of five with three
// taken, the next call gets two. At 0 the parser turns to addInt(), which raises the refusal when
// no loader is open.
std::size_t KivQelDataElementLoader::addIntsInPlace(const KivInt* values, std::size_t count) {
  ValueLoader* loader = top();
  return loader != nullptr ? loader->addIntsInPlace(values, count) : 0;
}
void KivQelDataElementLoader::addNum(KivNum value) {
  KIV_QEL_FORWARD(addNum(value), KivQelDataDefaultLoader::addNum(value), false, false);
}
void KivQelDataElementLoader::addString(const char* value) {
  KIV_QEL_FORWARD(addString(value), KivQelDataDefaultLoader::addString(value), false, false);
}

#undef KIV_QEL_FORWARD

// ---- value loader base ---------------------------------------------------------------------------

KivQelDataElementLoader::ValueLoader::ValueLoader(KivQelDataElementLoader* owner, const KivQelValue& value)
    : KivQelDataDefaultLoader(owner->getEnv()), owner_(owner), value_(value) {}

KivQelDataElementLoader::ValueLoader::~ValueLoader() = default;

// Names the declared type in the refusals inherited from the default loader.
const char* KivQelDataElementLoader::ValueLoader::getTypeName() const {
  return value_.getType() != nullptr ? value_.getType()->getName() : "?";
}
