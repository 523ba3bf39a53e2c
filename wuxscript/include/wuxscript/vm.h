// One instance of the script interpreter: it owns every script object made in it, the shared values,
// the prototypes, the global object and environments, the symbol table, the message catalogue, the
// temporary heap, the hooks and the pending exception.
#pragma once

#include <forward_list>
#include <memory>
#include <string>

#include "wuxscript/config.h"
#include "wuxscript/exception.h"
#include "wuxscript/heap.h"
#include "wuxscript/hook.h"
#include "wuxscript/hvalue.h"
#include "wuxscript/ide.h"
#include "wuxscript/message.h"
#include "wuxscript/symbol.h"
#include "wuxscript/tempbuffer.h"

class WuxSymbolTable;
class WuxStringRep;
class WuxStrRef;

class WuxThunk;
class WuxRStatement;
class WuxHostHandleTable;
class WuxHostProxyDesc;
class WuxHHostHandle;

// A frame of running code, on the native stack, linked into the machine.
struct WuxCallFrame {
  WuxThunk* thunk = nullptr;
  int serial = 0;
  WuxCallFrame* previous = nullptr;
  WuxHValuePtr environment;
  WuxRStatement* statement = nullptr;  // the statement being executed
};

class WuxVM {
public:
  WuxVM();
  ~WuxVM();
  WuxVM(const WuxVM&) = delete;
  WuxVM& operator=(const WuxVM&) = delete;

  int checkAlive();
  void makeNumber(double x, WuxHValuePtr& result);
  void setNaN(WuxHValuePtr& result) { result = nan_; }
  void setPlusInfinity(WuxHValuePtr& result) { result = plusInf_; }
  void setMinusInfinity(WuxHValuePtr& result) { result = minusInf_; }
  void makeSymbol(const char* name, WuxHValuePtr& result);
  void makeSymbol(const char* name, int length, WuxHValuePtr& result);
  void makeString(const char* text, WuxHValuePtr& result);
  void makeString(const char* text, int length, WuxHValuePtr& result);
  void makeString(const WuxStrRef& rep, WuxHValuePtr& result);
  // A new string of the pieces in order; the memory error when it would pass the value limit or
  // cannot be allocated. Every text a script grows is made here.
  WuxStatus makeConcatString(const WuxStrRef* reps, int n, WuxHValuePtr& result);
  const std::string& getMessageText(int id) const;
  WuxMessageCatalog& getCatalog() { return *catalog_; }

  // Runs a script file in the global environment (functionsOnly: only function definitions allowed).
  WuxStatus loadFile(const char* fileName, WuxHValuePtr& result, int functionsOnly);

  // Host classes and host handles.
  WuxHostProxyDesc* findByName(const char* name);
  void registerHostDesc(WuxHostProxyDesc* desc);
  void hostHandle(void* pointer, WuxHValuePtr& handle);
  void forgetHostHandle(void* pointer);
  WuxHostHandleTable& getHostHandleTable() { return *hostHandles_; }

  // File finders, asked in list order.
  void addFileFinder(WuxFileFinder* finder) { fileFinders_.append(finder); }
  int removeFileFinder(WuxFileFinder* finder);
  std::string findFile(const char* name);

  // Hooks.
  void addHook(WuxHook* hook);
  void removeHook(WuxHook* hook);
  void tidyHooks();
  WuxHook* findHook(int kind);
  WuxStatus runHooks();
  // The safe point of a statement: one decrement, and the due hooks when the countdown was 1.
  WuxStatus statementTick() {
    if (countdown_-- == 1) return runHooks();
    return WUX_STAT_OK;
  }
  int getCountdown() const { return countdown_; }
  int getCountdownStart() const { return countdownStart_; }
  WuxStatus checkInterruption();

  // Pending exception.
  WuxStatus raiseError(WuxRuntimeError* error);
  WuxStatus raise(int id);
  WuxStatus raise(int id, const WuxHValuePtr& value);
  WuxStatus raise(int id, const std::string& text);
  WuxStatus raise(int id, const std::string& text, const WuxHValuePtr& value);
  WuxStatus raise(int id, const std::string& text0, const std::string& text1);
  // Raises a refusal as a warning (WuxRuntimeError::isWarning): pending and reported as every
  // raised error is, for a call that then returns normally.
  WuxStatus warn(int id, const std::string& text0, const std::string& text1);
  WuxStatus raise(int id, const WuxHValuePtr& value, const WuxHValuePtr& second);
  WuxStatus raise(int id, const std::string& text0, const std::string& text1, const WuxHValuePtr& value);
  WuxStatus raiseNamed(int id, WuxHSymbol* name, const WuxHValuePtr& value);
  WuxStatus raiseNamed(int id, WuxHSymbol* name, const std::string& text, const WuxHValuePtr& value);
  WuxStatus raiseCannotSetProperty(WuxHSymbol* name, const WuxHValuePtr& value);
  WuxStatus raiseCannotDeleteProperty(WuxHSymbol* name, const WuxHValuePtr& value);
  WuxStatus raiseCannotDeleteLocal() { return raise(RT_CANNOT_DELETE_LOCAL_VAR); }
  WuxStatus raiseStackOverflow();
  // The largest text (in characters), and the largest element table (in bytes), that one script
  // value may hold: 256 MiB unless the embedder sets another limit. Growing one beyond it, or a
  // growth whose allocation fails, raises the memory error.
  static constexpr long long kDefaultMaxValueBytes = 1LL << 28;
  long long getMaxValueBytes() const { return maxValueBytes_; }
  void setMaxValueBytes(long long bytes) { maxValueBytes_ = bytes; }
  // The memory error: RT_OTHER "not enough memory".
  WuxStatus raiseNoMemory();
  WuxStatus raiseBreak() { return makePending(breakException_.get()); }
  WuxStatus raiseContinue() { return makePending(continueException_.get()); }
  WuxStatus raiseReturn() { return makePending(returnException_.get()); }
  WuxException* getPendingException() const { return pending_; }
  // Hands the pending exception to the caller (null when none).
  WuxException* takePendingException();
  void setPendingException(WuxException* e) { pending_ = e; }
  void disposePendingException();

  // Memory accounting and the collector.
  void allocate(long long bytes) {
    bytesInUse_ += bytes;
    if (bytesInUse_ < lowWater_ || bytesInUse_ * 100 < (bytesInUse_ - lowWater_) * frequencyFactor_) {
      scheduleCollection();
    }
  }
  void release(long long bytes) {
    bytesInUse_ -= bytes;
    if (bytesInUse_ < lowWater_) lowWater_ = bytesInUse_;
  }
  long long getBytesInUse() const { return bytesInUse_; }
  long long getLowWaterMark() const { return lowWater_; }
  void scheduleCollection();
  void collectGarbage();
  // Automatic collection on or off (an embedder holds it off while a batch of statements runs).
  void setCollectionEnabled(bool on) { collectionEnabled_ = on ? 1 : 0; }
  bool isCollectionEnabled() const { return collectionEnabled_ != 0; }
  long long getMemoryEx();
  int getGCDepth() const { return gcDepth_; }

  // Shared values.
  const WuxHValuePtr& undefinedValue() const { return undefined_; }
  const WuxHValuePtr& nullValue() const { return null_; }
  const WuxHValuePtr& trueValue() const { return true_; }
  const WuxHValuePtr& falseValue() const { return false_; }
  const WuxHValuePtr& booleanValue(bool b) const { return b ? true_ : false_; }
  const WuxHValuePtr& smallInteger(int i) const { return smallInts_[i + 10]; }
  enum TypeName { TN_NUMBER, TN_BOOLEAN, TN_UNDEFINED, TN_STRING, TN_OBJECT, TN_FUNCTION, TN_DATE, TN_COUNT };
  const WuxHValuePtr& typeName(TypeName t) const { return typeNames_[t]; }
  const WuxHValuePtr& trueString() const { return trueString_; }
  const WuxHValuePtr& falseString() const { return falseString_; }
  const WuxHValuePtr& nullString() const { return nullString_; }
  const WuxHValuePtr& objectString() const { return objectString_; }
  WuxHSymbol* toStringSymbol() const { return toStringSym_.as<WuxHSymbol>(); }
  WuxHSymbol* lengthSymbol() const { return lengthSym_.as<WuxHSymbol>(); }
  WuxHSymbol* prototypeSymbol() const { return prototypeSym_.as<WuxHSymbol>(); }
  enum Proto { P_STRING, P_FUNCTION, P_NUMBER, P_BOOLEAN, P_UNDEFINED, P_ARRAY, P_DATE, P_OBJECT, P_COUNT };
  WuxHValuePtr* prototypeRef(Proto p) { return &prototypes_[p]; }

  const WuxHValuePtr& getGlobalObject() const { return globalObject_; }
  const WuxHValuePtr& getNamespaceObject() const { return namespaceObject_; }
  const WuxHValuePtr& getGlobalEnvironment() const { return globalEnv_; }
  WuxHValuePtr& currentEnvironment() { return currentEnv_; }
  WuxCallFrame* getCurrentFrame() const { return currentFrame_; }
  void setCurrentFrame(WuxCallFrame* frame) { currentFrame_ = frame; }
  int nextFrameSerial() { return ++frameCounter_; }
  int& callDepthBudget() { return callDepthBudget_; }

  WuxIde* getIde() const { return ide_; }
  // Script output through the debugger interface.
  WuxStatus printText(const char* text);
  void setIde(WuxIde* ide) { ide_ = ide ? ide : defaultIde_.get(); }
  bool notifyDebugger() const { return notifyDebugger_ != 0; }
  void setNotifyDebugger(bool on) { notifyDebugger_ = on ? 1 : 0; }
  WuxTempHeap& getTempHeap() { return *tempHeap_; }
  WuxSymbolTable& getSymbolTable() { return *symbols_; }
  int getLiveCount() const;

private:
  friend class WuxHData;
  friend struct WuxGCAccess;
  WuxStatus makePending(WuxException* e);
  void link(WuxHData* object);
  static void unlink(WuxHData* object);
  void recomputeCountdown();
  void installLibrary();
  void printLiveList(std::ostream& out, const char* title, WuxHData* list, bool contents);
  void freeClearedHooks();

  WuxIde* ide_ = nullptr;
  std::unique_ptr<WuxIde> defaultIde_;
  int deleting_ = 0;
  int ideNesting_ = 0;
  std::unique_ptr<WuxSymbolTable> symbols_;
  std::unique_ptr<WuxTempHeap> tempHeap_;
  std::unique_ptr<WuxMessageCatalog> catalog_;
  // Collector state.
  WuxHData* liveList_ = nullptr;
  WuxHData* garbageList_ = nullptr;
  WuxHData* currentRoot_ = nullptr;
  int gcDepth_ = 0;
  int frequencyFactor_ = 200;
  long long bytesInUse_ = 0;
  long long lowWater_ = 150000;
  long long maxValueBytes_ = kDefaultMaxValueBytes;
  int collectionEnabled_ = 1;
  // Hooks, newest first: entries are cleared (null) when removed and freed when no walk is under way.
  std::forward_list<WuxHook*> hooks_;
  int hookWalkDepth_ = 0;
  int countdownStart_ = 2147483647;
  int countdown_ = 2147483647;
  int notifyDebugger_ = 1;
  WuxException* pending_ = nullptr;
  WuxHValuePtr globalObject_;
  WuxHValuePtr namespaceObject_;
  WuxHValuePtr globalEnv_;
  WuxHValuePtr currentEnv_;
  WuxCallFrame* currentFrame_ = nullptr;
  int frameCounter_ = 0;
  int callDepthBudget_ = 500;
  std::unique_ptr<WuxHostHandleTable> hostHandles_;
  WuxTempBuffer<WuxHostProxyDesc> hostDescs_;
  WuxTempBuffer<WuxFileFinder> fileFinders_;
  std::unique_ptr<WuxFileFinder> defaultFinder_;
  // Shared values.
  WuxHValuePtr undefined_, true_, false_, null_;
  std::unique_ptr<WuxException> breakException_, continueException_, returnException_, interruptException_;
  WuxHValuePtr typeNames_[TN_COUNT];
  WuxHValuePtr trueString_, falseString_, nullString_;
  WuxHValuePtr toStringSym_, lengthSym_, prototypeSym_;
  WuxHValuePtr smallInts_[111];
  WuxHValuePtr nan_, plusInf_, minusInf_;
  WuxHValuePtr objectString_;
  WuxHValuePtr prototypes_[P_COUNT];
};

// The version report, shown when the PrintVersion parameter is set.
void WuxPrintVersion(const char* name, int build);
extern const char* const WUX_VERSION_TEXT;
extern const int WUX_BUILD_NUMBER;
