// The script class framework: the per-model script context through which class code reaches the
// model, the host record a script value wraps, the base of every language script class, and the
// raising of language messages as script runtime errors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "wuxscript/hostproxy.h"
#include "wuxscript/ide.h"

class KivDestroyableI;
class KivEnvI;
class KivExtractableArray;
class KivIntArray;
class KivIntSetI;
class KivNumArray;
class KivNumSetI;
class KivNumVarI;
class KivRangeI;
class KivQelElementTable;
class KivQelErrorHandlerI;
class KivQelMadrigoFactory;
class KivQelMapCache;
class KivQelModelI;
class KivQelSettingsI;
class KivQelScriptSuperClass;
class WuxVM;

// Script names of the classes. Caches are keyed by these constants' addresses.
namespace KivQelScriptNames {
inline constexpr const char* Super = "KivQelSuper";
inline constexpr const char* Model = "KivQelModel";
inline constexpr const char* Sorvo = "KivSorvo";
inline constexpr const char* NumExpr = "KivNumExpr";
inline constexpr const char* NumVar = "KivNumVar";
inline constexpr const char* Collection = "KivDiscreteDataCollection";
inline constexpr const char* IntRange = "KivIntRange";
inline constexpr const char* Map = "KivMap";
inline constexpr const char* SubMap = "KivMap_sub";
inline constexpr const char* TupleSet = "KivTupleSet";
inline constexpr const char* Tuple = "KivTuple";
inline constexpr const char* Constraint = "KivConstraint";
inline constexpr const char* Objective = "KivObjective";
inline constexpr const char* ConflictIterator = "KivQelConflictIterator";
inline constexpr const char* RelaxationIterator = "KivQelRelaxationIterator";
inline constexpr const char* Settings = "KivQelSettings";
inline constexpr const char* DataOutputString = "_KivQelDataOutputString";
inline constexpr const char* Interval = "KivIntervalVar";
inline constexpr const char* Sequence = "KivIntervalSequenceVar";
inline constexpr const char* CumulFunction = "KivCumulFunctionExpr";
inline constexpr const char* StateFunction = "KivStateFunctionExpr";
inline constexpr const char* PiecewiseFunction = "KivPiecewiseFunctionExpr";
inline constexpr const char* ScriptFactory = "__qelScriptFactory";
inline constexpr const char* MainModelSource = "KivQelMain.KivQelModelSource";
inline constexpr const char* MainModelDefinition = "KivQelMain.KivQelModelDefinition";
inline constexpr const char* MainSorvo = "KivQelMain.KivSorvo";
inline constexpr const char* MainModel = "KivQelMain.KivQelModel";
inline constexpr const char* MainDataSource = "KivQelMain.KivQelDataSource";
inline constexpr const char* MainDataElements = "KivQelMain.KivQelDataElements";
inline constexpr const char* MainSorvoBasis = "KivQelMain.KivQelSorvoBasis";
inline constexpr const char* MainSorvoVectors = "KivQelMain.KivQelSorvoVectors";
inline constexpr const char* MainRunConfiguration = "KivQelMain.KivQelRunConfiguration";
inline constexpr const char* MainProject = "KivQelMain.KivQelProject";
inline constexpr const char* Cp = "KivCP";
inline constexpr const char* CpFactory = "KivCP_factory";
inline constexpr const char* CpEval = "KivCP_eval";
inline constexpr const char* VarSelector = "KivVarSelector";
inline constexpr const char* ValueSelector = "KivValueSelector";
inline constexpr const char* SearchPhase = "KivSearchPhase";
inline constexpr const char* MainCp = "KivQelMain.KivCP";
inline constexpr const char* MainCpSolution = "KivQelMain.KivQelCPSolution";
}  // namespace KivQelScriptNames

class KivQelScriptContext;

// What a script value of the language wraps: the script context, the host object and the model that
// owns it (null for top-level objects; a value of another model's element has that model). Allocated
// from the model's environment. An object made for
// the script value alone (a tuple object of a row) is the record's own: it goes with the record.
struct KivQelScriptHostRecord {
  KivQelScriptContext* context;
  void* object;
  KivQelModelI* owner;
  bool ownsObject = false;
  // Set for an object a flow-control script constructed: it deletes the object when the
  // environment ends, unless the script's "end" deleted it first. The end of a script value does
  // not delete such an object.
  KivDestroyableI* keeper = nullptr;
  // The class that releases an object the record owns.
  KivQelScriptSuperClass* releaser = nullptr;

  KivQelScriptContext* getContext() const;
  // The object; the interpreter's current line becomes the context's current line first.
  void* getObject() const;
  KivQelModelI* getOwner() const;
  KivEnvI* getEnv() const;
};

// The per-model context of the script classes.
class KivQelScriptContext {
public:
  explicit KivQelScriptContext(KivQelModelI* model);
  ~KivQelScriptContext();
  KivQelScriptContext(const KivQelScriptContext&) = delete;
  KivQelScriptContext& operator=(const KivQelScriptContext&) = delete;

  KivQelModelI* getModel() const { return model_; }
  KivEnvI* getEnv() const { return env_; }
  WuxVM* getVM() const { return vm_; }
  KivQelSettingsI* getSettings() const;
  KivQelErrorHandlerI* getErrorHandler() const;
  // The loader's factory (null before the model is loaded).
  KivQelMadrigoFactory* getFactory() const;
  KivQelScriptSuperClass* getSuperClass() const { return superClass_; }
  // The registered class of that name constant; an unregistered class is an assertion failure.
  KivQelScriptSuperClass* findClass(const char* name);
  // The name resolved by the settings' resource resolver relative to the model's source file.
  std::string resolvePath(const char* name) const;

  std::int32_t getCurrentLine() const { return currentLine_; }
  // The most characters a printed array takes (0: no limit).
  std::int64_t getOutputLimit() const { return outputLimit_; }
  void setOutputLimit(std::int64_t limit) { outputLimit_ = limit; }
  void setCurrentLine(std::int32_t line) { currentLine_ = line; }
  // The cache shared by every script value of the model (the context's own model or one a
  // flow-control script made), made on first use and kept until the context ends.
  KivQelMapCache* getModelCache(KivQelModelI* model, std::int64_t capacity);
  // Empties the model's cache (its values are read afresh).
  void clearModelCache(KivQelModelI* model);
  // Makes a host record on the environment. The context knows every record it made until the
  // record is released: when the context, its interpreter or the record's model ends first, the
  // record's script values become deleted objects and the record is freed.
  KivQelScriptHostRecord* makeRecord(void* object, KivQelModelI* owner);
  void forgetRecord(KivQelScriptHostRecord* record);
  // The model ends: every script value of an object it owns becomes a deleted object.
  void detachRecordsOf(KivQelModelI* model);
  // The model's elements end: the script values of what it owns become deleted objects (every value
  // of the context when it is the context's own model).
  void detachElementsOf(KivQelModelI* model);
  // The model object itself is deleted: the script values of the model and of what it owns become
  // deleted objects (every value of the context when it is the context's own model).
  void detachModel(KivQelModelI* model);
  // The interpreter ends before the context: every script value of the context becomes a deleted
  // object now, and the context lets go of the interpreter.
  void interpreterEnds();
  // The script value of the object as an object of the class (a new host record, no owner).
  void wrap(const char* className, void* object, WuxHValuePtr& result);

private:
  KivQelModelI* model_;
  KivEnvI* env_;
  WuxVM* vm_;
  KivQelScriptSuperClass* superClass_;
  std::map<const char*, KivQelScriptSuperClass*> classCache_;
  std::unique_ptr<WuxFileFinder> fileFinder_;
  std::int32_t currentLine_ = -1;
  std::int64_t outputLimit_ = 0;
  std::map<KivQelModelI*, KivQelMapCache*> modelCaches_;
  // Another thread may end a model while this context's script makes records.
  std::mutex recordsMutex_;
  std::unordered_set<KivQelScriptHostRecord*> records_;

  // Every script value of the record becomes a deleted object; the record is freed, with the object
  // it owns when releaseOwned (not once the object's own owner may have ended it).
  void detachRecord(KivQelScriptHostRecord* record, bool releaseOwned);
  template <class Matches>
  void detachRecordsIf(Matches matches, bool releaseOwned);
  // Detaches every record and lets go of the interpreter.
  void releaseInterpreter(bool releaseOwned);
};

// A model object is deleted: every script value of it, or of an object it owns, that any script
// context made becomes a deleted object.
void KivQelScriptModelEnds(KivQelModelI* model);
// The model's elements end (the model stays): every script value of an object the model owns, and
// every value its own context made, becomes a deleted object.
void KivQelScriptModelElementsEnd(KivQelModelI* model);
// The interpreter ends: every script context that uses it lets go of it first.
void KivQelScriptInterpreterEnds(WuxVM* vm);

// Base of every script class of the language. Its operations answer 0 done, 1 an error was raised,
// 2 not handled.
class KivQelScriptSuperClass : public WuxHostProxyClass {
public:
  explicit KivQelScriptSuperClass(KivEnvI* env, bool isSuperClass = false) : env_(env), isSuperClass_(isSuperClass) {}
  ~KivQelScriptSuperClass() override;

  const char* getName() override { return KivQelScriptNames::Super; }
  WuxHostProxyClass* getSuperClass() override;
  WuxStatus getPropertyValue(WuxHSymbol* name, int index, void* record, WuxHValuePtr& result) override;
  WuxStatus setPropertyValue(WuxHSymbol* name, int index, void* record, const WuxHValuePtr& value) override;
  bool rejectsUnknownProperties() override { return true; }
  void releaseObject(void* record) override;
  // Releases an object that a record owns; the classes that make such objects say how.
  virtual void releaseOwnedObject(void* object);
  void makeWrapper(void* record, WuxHValuePtr& result) override { makeWrapperAs(record, this, result); }
  // The script value of the record as an object of the class (a derived class without wrappers of
  // its own gets those of its script superclass).
  virtual void makeWrapperAs(void* record, WuxHostProxyClass* asClass, WuxHValuePtr& result);

  // The registered class of that name constant, or null (kept, also when null).
  KivQelScriptSuperClass* findClass(const char* name);
  // The script value is gone for good: every wrapper becomes a deleted object, the record is freed.
  WuxStatus endHost(KivQelScriptHostRecord* record);
  // The record of a script value of this class or a derived class (RT_WRONG_TYPE otherwise).
  WuxStatus toRecord(const WuxHValuePtr& value, KivQelScriptHostRecord*& out);
  // The script value of an object of this class for the context (a new record). With owned, the
  // object was made for this value and is released with it (releaseOwnedObject).
  WuxStatus wrapObject(KivQelScriptContext* context, void* object, KivQelModelI* owner, WuxHValuePtr& result,
                       bool owned = false);

  // Argument conversions (script/conversions.cpp): script arrays (null elements skipped) and model
  // arrays into modelling arrays, appended to out; RT_OTHER "Array argument expected" otherwise.
  WuxStatus toIntArray(const WuxHValuePtr& value, KivIntArray& out);
  WuxStatus toNumArray(const WuxHValuePtr& value, KivNumArray& out);
  // Objects of the class (variables: "KivNumVar", constraints: "KivConstraint").
  WuxStatus toExtractableArray(const WuxHValuePtr& value, KivExtractableArray& out, const char* className);
  WuxStatus addIntsToSet(const WuxHValuePtr& value, KivIntSetI* set);
  WuxStatus addNumsToSet(const WuxHValuePtr& value, KivNumSetI* set);
  // Two parallel array arguments: both script arrays, or two model arrays of one shape.
  WuxStatus checkSameArrays(const WuxHValuePtr& first, const WuxHValuePtr& second);
  // The variable of a "KivNumVar" value; null with the error raised.
  KivNumVarI* toNumVar(const WuxHValuePtr& value);
  // The range of a "KivConstraint" value; SCRIPT_036 with the method name for another constraint.
  WuxStatus toRangeConstraint(const char* method, const WuxHValuePtr& value, KivRangeI*& out);

protected:
  static KivQelScriptHostRecord* record(void* host);
  template <class Convert>
  WuxStatus eachElement(const WuxHValuePtr& value, Convert convert);
  KivEnvI* env_;

private:
  bool isSuperClass_;
  KivQelScriptSuperClass* superClass_ = nullptr;
  std::map<const char*, KivQelScriptSuperClass*> classCache_;
};

// Base of the flow-control classes ("KivQelMain." names).
class KivQelScriptMainSuperClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  // Whether the record's object is the running model itself, its definition or its solver: such
  // an object is never ended by a script. False here.
  virtual bool isContextOwn(KivQelScriptHostRecord* record);
  // The record of the "thisQelModel" that the running code sees; SCRIPT_033 and an internal error
  // when none of the class "KivQelModel" is visible.
  KivQelScriptHostRecord* currentModelRecord();
  static KivQelScriptHostRecord* currentRecord(WuxVM* vm);
  // False with the warning SCRIPT_029 (the class name) for an object the running script needs;
  // else the setting "mainEndEnabled" of the record's model (of the running model for null).
  bool canEnd(KivQelScriptHostRecord* record);
};

// Relative file names in scripts name files beside the model's source file, wherever the process
// runs. The file they are resolved against: the name of the model definition's source (null
// without one).
const char* KivQelScriptBaseFile(KivQelModelI* model);
// A name resolved for reading: by the settings' resource resolver against the base file (its
// search path when no file is there); "" without a resolver.
std::string KivQelScriptResolveForReading(KivQelModelI* model, const char* name);
// A name resolved for writing: joined to the folder of the base file, as this platform names it.
std::string KivQelScriptResolveForWriting(KivQelModelI* model, const char* name);

// Registers every language script class in a new interpreter.
void KivQelScriptRegisterClasses(WuxVM* vm, KivEnvI* env);
// Raises the formatted language message as a runtime error of the interpreter; answers 1.
WuxStatus KivQelScriptRaiseMessage(WuxVM* vm, const WuxHValuePtr* function, const char* key,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<WuxHValuePtr>* values = nullptr);
// The interpreter message number that carries formatted language messages.
inline constexpr int KivQelScriptDummyMessage = 123456;
