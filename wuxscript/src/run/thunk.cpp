// Thunks and activations: running programs and calling interpreted functions.
#include <pthread.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>

#include "run/rnodes.h"
#include "wuxscript/array.h"
#include "wuxscript/cerror.h"
#include "wuxscript/compile.h"
#include "wuxscript/config.h"
#include "wuxscript/environment.h"
#include "wuxscript/interp.h"
#include "wuxscript/objects.h"
#include "wuxscript/parser.h"
#include "wuxscript/primitives.h"
#include "wuxscript/stream.h"
#include "wuxscript/symbol.h"
#include "wuxscript/varset.h"
#include "wuxscript/vm.h"

void WuxHEvalSource::printSourceName(std::ostream& out) const { out << "eval code"; }

// The array is built at the first request and kept in the record, so later requests within the
// same call get the same object and see what a script stored in it.
void WuxCallRecord::getArguments(WuxHValuePtr& result) {
  if (!arguments) {
    arguments = new WuxHArray(vm, argc, 1.5);
    auto* a = arguments.as<WuxHArray>();
    // Made with room for every argument: the table does not grow.
    for (int i = 0; i < argc; ++i) (void)a->setAt(static_cast<unsigned>(i), argv[i]);
  }
  result = arguments;
}

namespace {

// Bytes of native stack that activations may use below the outermost one: half of the thread's stack.
std::intptr_t nativeStackLimit() {
  // Fallback of 8 MiB for when the thread's attributes cannot be read; activations may then use 4
  // MiB.
  size_t size = 8u * 1024 * 1024;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return static_cast<std::intptr_t>(size / 2);
}

// One activation: a frame on the machine's frame list, a unit of the call-depth budget and the current
// environment, all given back when the activation ends.
class Activation {
public:
  // The frame is part of this object, so activations must end in the reverse order of their start,
  // as local variables do. A refused activation does not link its frame or switch the environment;
  // callers must test entered() before running a body.
  Activation(WuxVM* vm, WuxThunk* thunk, const WuxHValuePtr& env) : vm_(vm), savedEnv_(vm->currentEnvironment()) {
    frame_.thunk = thunk;
    frame_.serial = vm->nextFrameSerial();
    // Null for the outermost activation. nativeStackExhausted() tests this field, so it must be
    // set before that check.
    frame_.previous = vm->getCurrentFrame();
    frame_.environment = env;
    int& budget = vm->callDepthBudget();
    // A budget of 1 is already refused. Starting from 3, two nested activations enter (3 to 2, 2
    // to 1) and the third raises the overflow.
    if (budget <= 1) {
      vm->raiseStackOverflow();
      return;
    }
    if (nativeStackExhausted()) {
      // The budget is left as it is: the activations unwinding give back only what they took.
      const int saved = budget;
      vm->raiseStackOverflow();
      budget = saved;
      return;
    }
    --budget;
    entered_ = true;
    vm->currentEnvironment() = env;
    vm->setCurrentFrame(&frame_);
  }
  ~Activation() {
    // A refused activation took nothing; giving back here would unlink a caller's frame and raise
    // the budget too far.
    if (!entered_) return;
    vm_->setCurrentFrame(frame_.previous);
    vm_->currentEnvironment() = savedEnv_;
    ++vm_->callDepthBudget();
  }
  // A copy would give the same frame and budget unit back twice.
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;
  bool entered() const { return entered_; }

private:
  // The outermost activation records where the native stack starts; deeper ones measure from there, so that
  // a raised call-depth budget cannot exhaust the native stack.
  bool nativeStackExhausted() {
    char here = 0;
    auto address = reinterpret_cast<std::intptr_t>(&here);
    if (!frame_.previous) {
      // Recorded anew for every outermost activation, since the host may enter the machine from a
      // different stack depth each time.
      stackBase_ = address;
      if (!stackLimit_) stackLimit_ = nativeStackLimit();
      return false;
    }
    // Measured both ways, so the test works whether the stack grows down or up. With a limit of 4
    // MiB, an activation 5 MiB from the base is refused.
    return stackBase_ - address > stackLimit_ || address - stackBase_ > stackLimit_;
  }

  WuxVM* vm_;
  WuxCallFrame frame_;
  WuxHValuePtr savedEnv_;
  bool entered_ = false;
  // Kept per thread, because each thread has its own stack. A limit of 0 means that it has not
  // been measured yet.
  static thread_local std::intptr_t stackBase_;
  static thread_local std::intptr_t stackLimit_;
};
thread_local std::intptr_t Activation::stackBase_ = 0;
thread_local std::intptr_t Activation::stackLimit_ = 0;

}  // namespace

void WuxCommandThunk::functionName(WuxHValuePtr& result) const { result.clear(); }

WuxStatus WuxCommandThunk::run(WuxVM* vm, WuxHValuePtr& result) {
  vm->checkAlive();
  Activation activation(vm, this, env_);
  if (!activation.entered()) return WUX_STAT_ERROR;
  result = vm->undefinedValue();
  auto* vars = env_.as<WuxHEnvironment>()->getScope().as<WuxHVarSet>();
  return body_->eval(vm, vars->values(), result);
}

void WuxFunctionThunk::functionName(WuxHValuePtr& result) const {
  if (function_) {
    result = function_->getName();
  } else {
    result.clear();
  }
}

WuxStatus WuxFunctionThunk::call(WuxVM* vm, const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv,
                                 WuxHValuePtr& result) {
  vm->checkAlive();
  // Slot 0 holds the this value, so the locals start at 1 and the buffer is one longer than the
  // symbol table.
  const int n = locals_.as<WuxHSymbolMap>()->table().size() + 1;
  WuxValueBuffer slots(n);
  slots[0] = thisValue;
  // Parameters take the first local slots. With two parameters, one more local and a single
  // argument, n is 4 and the slots are this, the argument, undefined, undefined. With five
  // arguments bound is 2, and the other three are reached through the call record.
  const int bound = argc < nparams_ ? argc : nparams_;
  for (int i = 1; i < n; ++i) slots[i] = i <= bound ? argv[i - 1] : vm->undefinedValue();
  WuxCallRecord record{vm, argc, argv, WuxHValuePtr()};
  WuxHValuePtr vars(new WuxHFixedVarSet(vm, locals_, slots.data(), n));
  WuxHValuePtr env(new WuxHVarSetEnvironment(vm, vars, slots.data(), outerEnv_));
  // The record lives in this native frame while the environment is reference counted and may live
  // on, so the pointer is taken back below before returning.
  env.as<WuxHEnvironment>()->setCallRecord(&record);
  WuxStatus s = WUX_STAT_ERROR;
  {
    Activation activation(vm, this, env);
    if (activation.entered()) {
      result = vm->undefinedValue();
      s = body_->eval(vm, slots.data(), result);
      // Running off the end of the body gives undefined, whatever its last statement left in
      // result. A return statement arrives as a pending exception with a non-OK status: it is
      // taken off the machine and turned into success, with result left as the body set it. Other
      // exceptions stay pending for the caller.
      if (s == WUX_STAT_OK) {
        result = vm->undefinedValue();
      } else if (vm->getPendingException() && vm->getPendingException()->isReturn()) {
        vm->takePendingException();
        s = WUX_STAT_OK;
      }
    }
  }
  env.as<WuxHEnvironment>()->setCallRecord(nullptr);
  return s;
}

// ---- interpreted functions

WuxHInterpFunction::WuxHInterpFunction(WuxVM* vm, const WuxHValuePtr& name, std::unique_ptr<WuxFunctionThunk> thunk)
    : WuxHStdObject(vm, *vm->prototypeRef(WuxVM::P_FUNCTION)), name_(name), thunk_(std::move(thunk)) {
  WuxHValuePtr prototype(new WuxHSymbolMap(vm, 0, 1.3));
  putNamedProperty(vm->prototypeSymbol(), prototype);
}

// The thunk is owned directly rather than through a counted reference, so whatever it refers to
// has to be visited from here.
void WuxHInterpFunction::markReferences(WuxRefVisitor& visitor) {
  WuxHStdObject::markReferences(visitor);
  visitor.visit(name_);
  thunk_->markReferences(visitor);
}

void WuxHInterpFunction::typeOf(WuxHValuePtr& result) { result = getVM()->typeName(WuxVM::TN_FUNCTION); }

WuxStatus WuxHInterpFunction::defaultString(WuxHValuePtr& result) {
  std::string text = "function ";
  text += name_.as<WuxHSymbol>()->getName();
  text += "() { [interpreted code] }";
  getVM()->makeString(text.c_str(), static_cast<int>(text.size()), result);
  return WUX_STAT_OK;
}

WuxStatus WuxHInterpFunction::call(const WuxHValuePtr& thisValue, int argc, const WuxHValuePtr* argv,
                                   WuxHValuePtr& result) {
  WuxHValuePtr keep(this);  // the body may drop the last other reference to the function
  return thunk_->call(getVM(), thisValue, argc, argv, result);
}

// The prototype is looked up at each construction, so a script can replace it between two of them;
// a missing one becomes undefined. result is set before the body runs and the body's own return
// value is dropped, so the new object is the outcome whatever the body returns. After a failure
// result still holds the object, and only the status tells.
WuxStatus WuxHInterpFunction::construct(int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) {
  WuxVM* vm = getVM();
  WuxHValuePtr prototype;
  if (getNamedProperty(vm->prototypeSymbol(), prototype) != WUX_STAT_OK) prototype = vm->undefinedValue();
  WuxHValuePtr object(new WuxHUserObject(vm, prototype));
  result = object;
  WuxHValuePtr ignored;
  return call(object, argc, argv, ignored);
}

// ---- compile and run

WuxCStatement* WuxParseStatementChecked(WuxParser& parser, WuxCompileErrorList& errors) {
  if (parser.atEnd()) return nullptr;
  return parser.parseStatement(errors);
}

// Compiles statement by statement and goes on after a failure, so that the error list can gather
// messages for later statements as well. One failure is enough to return null. incompleteOut
// starts at 1 and becomes 0 once a statement fails to compile, or fails to parse without
// parser.mustStop(); it is also 1 when nothing failed.
std::unique_ptr<WuxCommandThunk> WuxCompileProgram(WuxParser& parser, WuxCommandCompContext& context, int& emptyOut,
                                                   int& pausedOut, int& incompleteOut) {
  WuxVM* vm = context.vm;
  int incomplete = 1;
  bool failed = false;
  std::vector<WuxRStmtPtr> codes;
  while (!parser.atEnd()) {
    WuxCStatement* statement = WuxParseStatementChecked(parser, context.errors);
    if (statement) {
      WuxRStmtPtr code = statement->compileTopLevel(context);
      if (code) {
        codes.push_back(std::move(code));
      } else {
        incomplete = 0;
        failed = true;
      }
    } else {
      if (!parser.mustStop()) incomplete = 0;
      parser.recover();
      failed = true;
    }
    // compileAndRun() gives the parser this heap, so a statement must be fully compiled before the
    // reset, and its pointer must not be used afterwards.
    vm->getTempHeap().reset();
  }
  incompleteOut = incomplete;
  emptyOut = 0;
  pausedOut = 0;
  if (failed) return nullptr;
  WuxRStmtPtr body;
  if (codes.size() == 1) {
    body = std::move(codes[0]);
  } else {
    if (codes.empty()) {
      emptyOut = 1;
      pausedOut = parser.isPaused() ? 1 : 0;
    }
    body = WuxMakeSequence(-1, std::move(codes));
  }
  return context.makeCommandThunk(std::move(body));
}

namespace {
// Compiles the source with a fresh variable set in the scope environment; runs it, or raises the first error.
WuxStatus compileAndRun(WuxVM* vm, const WuxSource& source, const WuxHValuePtr& scope, int mode, int functionsOnly,
                        int errorId, WuxHValuePtr& result) {
  WuxCompileErrorList errors;
  WuxHValuePtr names(new WuxHSymbolMap(vm, 0, 1.3));
  WuxHValuePtr vars(new WuxHExtensibleVarSet(vm, names, 1));
  WuxCommandCompContext context(vm, source, errors, mode, scope, vars);
  context.functionsOnly = functionsOnly;
  WuxTokenizer tokenizer(vm, source.stream);
  WuxStdParser parser(vm, &tokenizer, &vm->getTempHeap());
  int empty = 0, paused = 0, incomplete = 0;
  std::unique_ptr<WuxCommandThunk> thunk = WuxCompileProgram(parser, context, empty, paused, incomplete);
  // A thunk means that no statement failed. Otherwise the first recorded error, printed with the
  // source's description and line map, becomes the text of the exception.
  if (thunk) return thunk->run(vm, result);
  const WuxCompileError* first = errors.firstError();
  std::ostringstream text;
  if (first) {
    first->print(text, source.getDesc(), &source.stream->getLineMap(), true);
  } else {
    WuxAssertionFailed("cerror != NULL", "src/vmrun", __LINE__);
  }
  return vm->raise(errorId, text.str());
}
}  // namespace

WuxStatus WuxCompileAndRun(WuxVM* vm, const WuxSource& source, WuxHValuePtr& result, int functionsOnly) {
  return compileAndRun(vm, source, vm->getGlobalEnvironment(), WuxCompContext::Normal, functionsOnly,
                       RT_LOAD_COMPILATION, result);
}

WuxStatus WuxEvalText(WuxVM* vm, const WuxHValuePtr& text, WuxHValuePtr& result) {
  const WuxStrRef& rep = text.as<WuxHString>()->getRep();
  WuxLineMap lines;
  WuxStrInputStream stream(rep->chars(), rep->byteLength(), &lines);
  WuxSource source{&stream, WuxHValuePtr(new WuxHEvalSource(vm, text))};
  // Evaluated code sees the environment of the code that is running now, unlike
  // WuxCompileAndRun(), which starts from the global one.
  WuxHValuePtr scope = vm->currentEnvironment();
  return compileAndRun(vm, source, scope, WuxCompContext::Eval, 0, RT_EVAL_COMPILATION, result);
}

WuxStatus WuxVM::loadFile(const char* fileName, WuxHValuePtr& result, int functionsOnly) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return raise(RT_CANNOT_READ_FILE, std::string(fileName));
  WuxLineMap lines(0, 1, 0);
  WuxIstreamInputStream stream(in, &lines, WuxConfig::GetStreamBufferSize());
  WuxSource source{&stream, WuxHValuePtr(new WuxHFileSource(this, fileName))};
  return WuxCompileAndRun(this, source, result, functionsOnly);
}

void WuxCommandThunk::print(std::ostream& out) const {
  out << "WuxCommandThunk(env=" << static_cast<const void*>(env_.get()) << ",body=";
  if (getBody() != nullptr) getBody()->print(out);
  out << ')';
}

void WuxFunctionThunk::print(std::ostream& out) const {
  out << "WuxFunctionThunk(outerEnv=" << static_cast<const void*>(outerEnv_.get()) << ",nparms=" << nparams_
      << ",body=";
  if (getBody() != nullptr) getBody()->print(out);
  out << ')';
}
