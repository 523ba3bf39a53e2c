#include "wuxscript/vm.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <new>
#include <ostream>
#include <sstream>

#include "wuxscript/environment.h"
#include "wuxscript/hostproxy.h"
#include "wuxscript/objects.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"

const char* const WUX_VERSION_TEXT = "1.0";
const int WUX_BUILD_NUMBER = 1;

WuxVM::WuxVM() {
  if (WuxConfig::GetUseLocaleAll()) {
    std::setlocale(LC_ALL, "");
  } else if (WuxConfig::GetUseLocaleCharType()) {
    std::setlocale(LC_CTYPE, "");
  }
  catalog_ = std::make_unique<WuxMessageCatalog>();
  notifyDebugger_ = 1;
  symbols_ =
      std::make_unique<WuxSymbolTable>(this, WuxConfig::GetSymbolTableSize(), WuxConfig::GetSymbolTableThreshold());
  tempHeap_ = std::make_unique<WuxTempHeap>(WuxConfig::GetTempHeapDefaultSize());
  frequencyFactor_ = WuxConfig::GetGCFrequency() + 100;
  lowWater_ = WuxConfig::GetInitialMemorySize();

  undefined_ = new WuxHUndef(this);
  true_ = new WuxHBoolean(this, 1);
  false_ = new WuxHBoolean(this, 0);
  null_ = new WuxHNull(this);
  breakException_ = std::make_unique<WuxBreakException>();
  continueException_ = std::make_unique<WuxContinueException>();
  returnException_ = std::make_unique<WuxReturnException>();
  interruptException_ = std::make_unique<WuxInterruptException>();
  static const char* const kTypeNames[TN_COUNT] = {"number", "boolean",  "undefined", "string",
                                                   "object", "function", "date"};
  for (int i = 0; i < TN_COUNT; ++i) makeString(kTypeNames[i], typeNames_[i]);
  makeString("true", trueString_);
  makeString("false", falseString_);
  makeString("null", nullString_);
  makeSymbol("toString", toStringSym_);
  makeSymbol("length", lengthSym_);
  makeSymbol("prototype", prototypeSym_);
  for (int i = -10; i <= 100; ++i) smallInts_[i + 10] = new WuxHNumber(this, i);
  nan_ = new WuxHNumber(this, std::nan(""));
  plusInf_ = new WuxHNumber(this, HUGE_VAL);
  minusInf_ = new WuxHNumber(this, -HUGE_VAL);
  makeString("[object Object]", objectString_);
  for (WuxHValuePtr& p : prototypes_) p = new WuxHSymbolMap(this, 0, 1);

  globalObject_ = new WuxHSymbolMap(this, 50, 1.3);
  namespaceObject_ = new WuxHSymbolMap(this, 0, 1);
  WuxHValuePtr ns;
  makeSymbol("Norvane", ns);
  globalObject_->putNamedProperty(ns.as<WuxHSymbol>(), namespaceObject_);
  globalEnv_ = new WuxHObjectEnvironment(this, globalObject_, nullptr, WuxHValuePtr(), undefined_);
  currentEnv_ = globalEnv_;
  callDepthBudget_ = WuxConfig::GetStackDepth();

  defaultIde_ = std::make_unique<WuxDefaultIde>(this);
  ide_ = defaultIde_.get();
  hostHandles_ =
      std::make_unique<WuxHostHandleTable>(this, WuxConfig::GetHandleTableSize(), WuxConfig::GetHandleTableThreshold());
  defaultFinder_ = std::make_unique<WuxDefaultFileFinder>();
  addFileFinder(defaultFinder_.get());
  installLibrary();
  if (WuxConfig::HasInitScriptFile()) {
    WuxHValuePtr result;
    if (loadFile(WuxConfig::GetInitScriptFile().c_str(), result, 0) != WUX_STAT_OK) disposePendingException();
  }
}

WuxVM::~WuxVM() {
  deleting_ = 1;
  for (WuxHook*& hook : hooks_) {
    if (hook && (hook->getKind() == 0 || hook->discardOnError())) delete hook;
    hook = nullptr;
  }
  hooks_.clear();
  removeFileFinder(defaultFinder_.get());
  defaultFinder_.reset();
  symbols_.reset();
  tempHeap_.reset();
  ide_ = nullptr;
  defaultIde_.reset();
  hostHandles_.reset();

  disposePendingException();
  currentEnv_.clear();
  globalEnv_.clear();
  globalObject_.clear();
  namespaceObject_.clear();
  undefined_.clear();
  true_.clear();
  false_.clear();
  null_.clear();
  for (WuxHValuePtr& v : typeNames_) v.clear();
  trueString_.clear();
  falseString_.clear();
  nullString_.clear();
  toStringSym_.clear();
  lengthSym_.clear();
  prototypeSym_.clear();
  for (WuxHValuePtr& v : smallInts_) v.clear();
  nan_.clear();
  plusInf_.clear();
  minusInf_.clear();
  objectString_.clear();
  for (WuxHValuePtr& v : prototypes_) v.clear();
  breakException_.reset();
  continueException_.reset();
  returnException_.reset();
  interruptException_.reset();
  for (int i = 0; i < hostDescs_.size(); ++i) hostDescs_[i]->dispose();

  if (WuxConfig::GetRunGCOnVMDestruction()) collectGarbage();
  if (liveList_ && WuxConfig::GetCheckLeaks()) {
    WuxReportInternalError(
        "This program is deleting a virtual machine\nbut it still contains references to WuxHxxx objects\ncreated "
        "with this virtual machine.\n\nTo have these objects printed, add the following call\nto your program "
        "initialization:\n    WuxConfig::SetPrintUncollectedRootObjects(WuxTrue);\n",
        false);
    if (WuxConfig::GetPrintUncollectedObjects()) {
      std::ostream& out = WuxConfig::trace();
      for (WuxHData* o = liveList_; o; o = o->next_) {
        o->print(out, true);
        out << "\n";
      }
    }
  }
  // Survivors keep living without their machine; their later destruction only reports the access.
  while (WuxHData* o = liveList_) {
    unlink(o);
    o->vm_ = nullptr;
  }
  for (int i = 0; i < hostDescs_.size(); ++i) delete hostDescs_[i];
  hostDescs_.clear();
}

void WuxVM::link(WuxHData* object) {
  object->prevLink_ = &liveList_;
  object->next_ = liveList_;
  if (liveList_) liveList_->prevLink_ = &object->next_;
  liveList_ = object;
}

void WuxVM::unlink(WuxHData* object) {
  if (!object->prevLink_) return;
  *object->prevLink_ = object->next_;
  if (object->next_) object->next_->prevLink_ = object->prevLink_;
  object->prevLink_ = nullptr;
  object->next_ = nullptr;
}

int WuxVM::getLiveCount() const {
  int n = 0;
  for (WuxHData* o = liveList_; o; o = o->next_) ++n;
  return n;
}

int WuxVM::checkAlive() {
  if (!deleting_) return 1;
  WuxReportInternalError("This programs references a virtual machine which is currently being deleted.\n", false);
  return 0;
}

void WuxVM::makeNumber(double x, WuxHValuePtr& result) {
  if (!std::isfinite(x)) {
    switch (WuxClassifyNumber(x)) {
      case WUX_NUM_NAN:
        result = nan_;
        return;
      case WUX_NUM_PLUS_INF:
        result = plusInf_;
        return;
      case WUX_NUM_MINUS_INF:
        result = minusInf_;
        return;
      default:
        WuxInternalError("Bad number type case", "src/vm", __LINE__);
        return;
    }
  }
  if (x >= -10 && x <= 100 && x == static_cast<double>(static_cast<int>(x))) {
    result = smallInts_[static_cast<int>(x) + 10];
    return;
  }
  result = new WuxHNumber(this, x);
}

void WuxVM::makeSymbol(const char* name, WuxHValuePtr& result) {
  makeSymbol(name, static_cast<int>(std::char_traits<char>::length(name)), result);
}

void WuxVM::makeSymbol(const char* name, int length, WuxHValuePtr& result) { result = symbols_->intern(name, length); }

void WuxVM::makeString(const char* text, WuxHValuePtr& result) {
  result = new WuxHString(this, WuxMakeStringRep(text));
}

void WuxVM::makeString(const char* text, int length, WuxHValuePtr& result) {
  result = new WuxHString(this, WuxMakeStringRep(text, length));
}

void WuxVM::makeString(const WuxStrRef& rep, WuxHValuePtr& result) { result = new WuxHString(this, rep); }

WuxStatus WuxVM::makeConcatString(const WuxStrRef* reps, int n, WuxHValuePtr& result) {
  long long characters = 0;
  for (int i = 0; i < n; ++i) characters += reps[i]->length();
  if (characters > maxValueBytes_) return raiseNoMemory();
  try {
    makeString(WuxConcatReps(reps, n), result);
  } catch (const std::bad_alloc&) {
    return raiseNoMemory();
  }
  return WUX_STAT_OK;
}

const std::string& WuxVM::getMessageText(int id) const {
  static const std::string empty;
  const WuxMessageDesc* desc = catalog_->findMessageDesc(id);
  return desc ? desc->text : empty;
}

int WuxVM::removeFileFinder(WuxFileFinder* finder) { return fileFinders_.removeAt(fileFinders_.indexOf(finder)); }

WuxStatus WuxVM::printText(const char* text) {
  ++ideNesting_;
  WuxStatus s = ide_->printText(text);
  --ideNesting_;
  return s;
}

WuxHostProxyDesc* WuxVM::findByName(const char* name) {
  WuxHValuePtr symbol;
  makeSymbol(name, symbol);
  for (int i = 0; i < hostDescs_.size(); ++i) {
    if (hostDescs_[i]->hasName(symbol.as<WuxHSymbol>())) return hostDescs_[i];
  }
  return nullptr;
}

void WuxVM::registerHostDesc(WuxHostProxyDesc* desc) {
  hostDescs_.append(desc);
  desc->attach(this);
}

void WuxVM::hostHandle(void* pointer, WuxHValuePtr& handle) { handle = hostHandles_->lookup(pointer); }

void WuxVM::forgetHostHandle(void* pointer) { hostHandles_->forget(pointer); }

std::string WuxVM::findFile(const char* name) {
  for (int i = 0; i < fileFinders_.size(); ++i) {
    std::string found = fileFinders_[i]->findFile(name);
    if (!found.empty()) return found;
  }
  return std::string();
}

// ---- hooks

void WuxVM::freeClearedHooks() {
  if (hookWalkDepth_ == 0) hooks_.remove(nullptr);
}

void WuxVM::recomputeCountdown() {
  int m = INT_MAX;
  for (WuxHook* h : hooks_) {
    if (h && h->getRemaining() < m) m = h->getRemaining();
  }
  if (m < countdown_) {
    countdownStart_ += m - countdown_;
    countdown_ = m;
  }
}

void WuxVM::addHook(WuxHook* hook) {
  hooks_.push_front(hook);
  recomputeCountdown();
  freeClearedHooks();
}

void WuxVM::removeHook(WuxHook* hook) {
  for (WuxHook*& h : hooks_) {
    if (h == hook) h = nullptr;
  }
  recomputeCountdown();
  freeClearedHooks();
}

void WuxVM::tidyHooks() {
  ++hookWalkDepth_;
  for (WuxHook*& h : hooks_) {
    if (!h || !h->discardOnError()) continue;
    WuxHook* doomed = h;
    for (WuxHook*& other : hooks_) {
      if (other == doomed) other = nullptr;
    }
    recomputeCountdown();
    delete doomed;
  }
  --hookWalkDepth_;
}

WuxHook* WuxVM::findHook(int kind) {
  for (WuxHook* h : hooks_) {
    if (h && h->getKind() == kind) return h;
  }
  return nullptr;
}

WuxStatus WuxVM::runHooks() {
  freeClearedHooks();
  for (WuxHook* h : hooks_) {
    if (h) h->setRemaining(h->getRemaining() - countdownStart_);
  }
  ++hookWalkDepth_;
  for (WuxHook*& h : hooks_) {
    if (!h || h->getRemaining() >= 1) continue;
    h->setRemaining(h->getPeriod());
    countdownStart_ = countdown_ = 1;
    WuxStatus s = h->run();
    if (s != WUX_STAT_OK) {
      --hookWalkDepth_;
      return s;
    }
  }
  int m = INT_MAX;
  for (WuxHook* h : hooks_) {
    if (h && h->getRemaining() < m) m = h->getRemaining();
  }
  countdownStart_ = countdown_ = m;
  --hookWalkDepth_;
  return WUX_STAT_OK;
}

WuxStatus WuxVM::checkInterruption() {
  tidyHooks();
  ++ideNesting_;
  int r = ide_->askContinue();
  --ideNesting_;
  if (r != 0) return WUX_STAT_OK;
  return makePending(interruptException_.get());
}

// ---- pending exception

WuxStatus WuxVM::makePending(WuxException* e) {
  if (pending_ && pending_ != e) pending_->dispose();
  pending_ = e;
  return WUX_STAT_ERROR;
}

WuxException* WuxVM::takePendingException() {
  WuxException* e = pending_;
  pending_ = nullptr;
  return e;
}

void WuxVM::disposePendingException() {
  if (pending_) pending_->dispose();
  pending_ = nullptr;
}

WuxStatus WuxVM::raiseError(WuxRuntimeError* error) {
  makePending(error);
  tidyHooks();
  if (currentFrame_ && currentFrame_->thunk) {
    error->setLocation(currentFrame_->thunk->getSource(),
                       currentFrame_->statement ? currentFrame_->statement->line : 0);
  } else {
    error->setLocation(WuxHValuePtr(), 0);
  }
  if (notifyDebugger_) {
    ++ideNesting_;
    ide_->reportError(error);
    --ideNesting_;
  }
  return WUX_STAT_ERROR;
}

WuxStatus WuxVM::raise(int id) { return raiseError(new WuxRuntimeError(this, id)); }
WuxStatus WuxVM::raise(int id, const WuxHValuePtr& value) { return raiseError(new WuxRuntimeError(this, id, value)); }
WuxStatus WuxVM::raise(int id, const std::string& text) { return raiseError(new WuxRuntimeError(this, id, text)); }
WuxStatus WuxVM::raiseNoMemory() { return raise(RT_OTHER, std::string("not enough memory")); }
WuxStatus WuxVM::raise(int id, const std::string& text, const WuxHValuePtr& value) {
  return raiseError(new WuxRuntimeError(this, id, text, value));
}
WuxStatus WuxVM::raise(int id, const std::string& text0, const std::string& text1) {
  return raiseError(new WuxRuntimeError(this, nullptr, id, text0, text1));
}
WuxStatus WuxVM::warn(int id, const std::string& text0, const std::string& text1) {
  auto* error = new WuxRuntimeError(this, nullptr, id, text0, text1);
  error->setWarning();
  return raiseError(error);
}
WuxStatus WuxVM::raise(int id, const WuxHValuePtr& value, const WuxHValuePtr& second) {
  auto values = std::make_unique<WuxHValuePtrArray>(2);
  (*values)[0] = value;
  (*values)[1] = second;
  return raiseError(new WuxRuntimeError(this, nullptr, WuxMessage(*catalog_, id), std::move(values)));
}
WuxStatus WuxVM::raise(int id, const std::string& text0, const std::string& text1, const WuxHValuePtr& value) {
  return raiseError(new WuxRuntimeError(this, nullptr, id, text0, text1, value));
}
WuxStatus WuxVM::raiseNamed(int id, WuxHSymbol* name, const std::string& text, const WuxHValuePtr& value) {
  return raiseError(
      new WuxRuntimeError(this, name, WuxMessage(*catalog_, id, text), std::make_unique<WuxHValuePtrArray>(value)));
}
WuxStatus WuxVM::raiseNamed(int id, WuxHSymbol* name, const WuxHValuePtr& value) {
  return raiseError(new WuxRuntimeError(this, name, id, value));
}
WuxStatus WuxVM::raiseCannotSetProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  return raise(RT_CANNOT_SET_PROPERTY, name->getName(), value);
}
WuxStatus WuxVM::raiseCannotDeleteProperty(WuxHSymbol* name, const WuxHValuePtr& value) {
  return raise(RT_CANNOT_DELETE_PROPERTY, name->getName(), value);
}

WuxStatus WuxVM::raiseStackOverflow() {
  callDepthBudget_ = 10;
  raise(RT_STACK_OVERFLOW);
  callDepthBudget_ = 1;
  return WUX_STAT_ERROR;
}

void WuxPrintVersion(const char* name, int build) {
  if (!WuxConfig::GetPrintVersion()) return;
  std::ostringstream text;
  text << WUX_DISPLAY_NAME << " " << WUX_VERSION_TEXT << "\n";
  text << "Build number: " << WUX_BUILD_NUMBER;
  if (build == -1) text << " " << WUX_DISPLAY_NAME << " " << WUX_VERSION_TEXT << " (" << WUX_BUILD_NUMBER << ")";
  text << "\n";
  text << "Build number for " << name << ": " << build << "\n";
  WuxShowImportantMessage(text.str().c_str());
}
