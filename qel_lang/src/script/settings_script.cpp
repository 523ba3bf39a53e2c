// The settings' side of the script blocks: the interpreter of a settings object, its debugger hook,
// the syntax check of script blocks, and the translation of the interpreter's diagnostics into
// language messages.
#include <clocale>
#include <iostream>
#include <locale>
#include <sstream>

#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/message.h"
#include "kivqel/script/extras.h"
#include "kivqel/script/scripting.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "wuxscript/cerror.h"
#include "wuxscript/config.h"
#include "wuxscript/parser.h"
#include "wuxscript/primitives.h"
#include "wuxscript/rcode.h"
#include "wuxscript/source.h"
#include "wuxscript/stream.h"
#include "wuxscript/symbol.h"
#include "wuxscript/thunk.h"
#include "wuxscript/tokenizer.h"
#include "wuxscript/vm.h"

namespace {

// The name of a source as the interpreter prints it, without its quotes.
std::string sourceName(const WuxHValuePtr& source) {
  // A missing source gets a fixed placeholder, so callers have printable text and need no test of
  // their own.
  if (!source) return "???";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  source.as<WuxHSourceDesc>()->printSourceName(out);
  std::string text = out.str();
  // The quotes go only as a pair: "a.mod" with its quotes has 7 characters and becomes substr(1,
  // 5), which is a.mod. The length test keeps a lone quote, which is front and back at once, from
  // being cut.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// The name of the function a frame runs, empty for a program.
std::string functionName(const WuxCallFrame* frame) {
  if (frame == nullptr || frame->thunk == nullptr) return {};
  WuxHValuePtr name;
  frame->thunk->functionName(name);
  if (!name) return {};
  if (auto* symbol = dynamic_cast<WuxHSymbol*>(name.get())) return symbol->getName();
  // Undefined and null have a text form too; without this test a nameless function would be
  // reported under the name undefined or null.
  if (name->getType() == WUX_TYPE_UNDEFINED || name->getType() == WUX_TYPE_NULL) return {};
  WuxHValuePtr text;
  if (name->toStringQuiet(text) || !text) return {};
  return text.as<WuxHString>()->getRep()->chars();
}

}  // namespace

// ---- the interpreter of a settings object --------------------------------------------------------

WuxVM* KivQelSettingsI::createScriptVM() {
  // Held until the return, so that the whole set-up runs under the lock, including the static
  // WuxConfig setting, which belongs to no single interpreter.
  KivQelGlobalLock lock;
  WuxConfig::SetPrintImportantMessageBatch(true);
  WuxPrintVersion("KivQelScripting", 20);
  auto* vm = new WuxVM();
  vm->getCatalog().addMessage(KivQelScriptDummyMessage, "_DUMMY_", "%0");
  return vm;
}

KivQelScriptIde* KivQelSettingsI::createScriptIde() {
  auto* ide = new KivQelScriptIde(this);
  vm_->setIde(ide);
  return ide;
}

void KivQelSettingsI::makeScriptVM() {
  // The order is fixed: createScriptIde installs the hook in vm_, and the hook's constructor asks
  // the settings for the interpreter to register the script classes in it.
  vm_ = createScriptVM();
  ide_ = createScriptIde();
}

void KivQelSettingsI::destroyScriptVM() {
  // A repeated call ends here, because the first one leaves vm_ null.
  if (vm_ == nullptr) return;
  // Script values that models still hold become deleted objects while the interpreter is there.
  KivQelScriptInterpreterEnds(vm_);
  // The caches are dropped while vm_ is still valid and before the garbage collection that
  // follows.
  KivQelClearAllMapCaches(env_);
  KivQelRemovePropertyCacheList(env_, vm_);
  vm_->collectGarbage();
  // The hook is detached before it is deleted; otherwise the interpreter would keep a pointer to a
  // dead object while its own destructor runs.
  vm_->setIde(nullptr);
  delete ide_;
  ide_ = nullptr;
  delete vm_;
  vm_ = nullptr;
}

bool KivQelSettingsI::checkScriptSyntax(const char* text, const KivQelLocationI* location) {
  // An installed check replaces the built-in one completely. It receives the arguments as they
  // came, so text and location may both be null there.
  if (scriptSyntaxCheck_ != nullptr) return scriptSyntaxCheck_(this, text, location);
  WuxVM* vm = getVm();
  const KivQelLocationI* at = location != nullptr ? location : &KivQelUnknownLocation;
  const std::string source = text != nullptr ? text : "";
  WuxLineMap lines(0, at->getStartLine() > 0 ? at->getStartLine() : 1,
                   at->getStartColumn() > 0 ? at->getStartColumn() : 0);
  WuxStrInputStream stream(source.c_str(), static_cast<int>(source.size()), &lines);
  WuxTokenizer tokens(vm, &stream);
  WuxStdParser parser(vm, &tokens, &vm->getTempHeap());
  WuxCompileErrorList errors;
  while (!parser.atEnd()) {
    // Only the diagnostics matter here. After a failed statement the parser recovers and goes on,
    // so one pass can collect several errors. The parsed statement is not kept, which is why the
    // temporary heap can be reset each time round.
    if (parser.parseStatement(errors) == nullptr) parser.recover();
    vm->getTempHeap().reset();
  }
  KivQelScriptReportDiagnostics(this, errors, lines, at->getFile() != nullptr ? at->getFile() : "?", false);
  // An entry of either kind makes the result false, also one that was reported as a warning.
  return errors.size() == 0;
}

// ---- diagnostics -------------------------------------------------------------------------------

void KivQelScriptReportDiagnostics(KivQelSettingsI* settings, const WuxCompileErrorList& errors,
                                   const WuxLineMap& lines, const char* fileName, bool compileKind) {
  KivQelErrorHandlerI* handler = settings->getErrorHandler();
  KivEnvI* env = settings->getEnv();
  for (int i = 0; i < errors.size(); ++i) {
    const WuxCompileError& entry = errors[i];
    int line = -1;
    int column = -1;
    const char* file = nullptr;
    if (entry.getStart() >= 0 && lines.find(entry.getStart(), line, column)) file = fileName;
    // Without a usable offset there is no file, and line and column are put back to -1 together,
    // whatever the lookup wrote into them.
    if (file == nullptr) line = column = -1;
    const KivQelLocationI* location = KivQelMakeLocation(env, line, column, line, column, file);
    KivQelMessageImpl message(compileKind ? KivQelKeyId::SCRIPT_001_SCRIPTING_COMPILE_ERROR
                                          : KivQelKeyId::SCRIPTING_PARSE_ERROR);
    message.addStringArgument(entry.getMessage().getText());
    if (entry.getKind() == 1) {
      handler->reportError(message, location);
    } else {
      handler->reportWarning(message, location);
    }
  }
}

// ---- the debugger hook --------------------------------------------------------------------------

KivQelScriptIde::KivQelScriptIde(KivQelSettingsI* settings) : settings_(settings) {
  KivQelScriptRegisterClasses(settings->getVm(), settings->getEnv());
  KivQelScriptRegisterExtras(settings->getVm(), settings->getEnv());
}

KivQelScriptIde::~KivQelScriptIde() = default;

void KivQelScriptIde::reportError(WuxRuntimeError* error) {
  WuxVM* vm = settings_->getVm();
  KivQelErrorHandlerI* handler = settings_->getErrorHandler();
  KivEnvI* env = settings_->getEnv();
  WuxHValuePtr source;
  int line = 0;
  error->getLocation(source, line);
  const std::string file = sourceName(source);
  // A runtime error gives a line but no column, hence the -1 for both columns.
  const KivQelLocationI* location = KivQelMakeLocation(env, line, -1, line, -1, file.c_str());

  WuxCallFrame* frame = vm->getCurrentFrame();
  const std::string function = functionName(frame);
  std::string values;
  const WuxHValuePtrArray& arguments = error->getValues();
  if (arguments.size() > 0) {
    // The offending values follow the message as quoted texts: for 3 and x the string is , "3"
    // "x". A value without a text form is left out.
    values = ",";
    for (int i = 0; i < arguments.size(); ++i) {
      WuxHValuePtr text;
      const WuxHValuePtr& value = arguments[i];
      if (!value || value->toStringQuiet(text) || !text) continue;
      values += " \"";
      values += text.as<WuxHString>()->getRep()->chars();
      values += "\"";
    }
  }
  KivQelMessageImpl message(KivQelKeyId::SCRIPT_002_SCRIPTING_RUNTIME_ERROR);
  message.addStringArgument(function.empty() ? std::string() : "(in " + function + ") ");
  message.addStringArgument(error->getMessage().getText());
  message.addStringArgument(values);
  // A refusal that the script survives (a date setter's) does not count against the model.
  if (error->isWarning()) {
    handler->reportWarning(message, location);
  } else {
    handler->reportError(message, location);
  }

  // With a single frame the location already tells where the error happened, so a call stack
  // follows only when there is a caller.
  if (frame == nullptr || frame->previous == nullptr) return;
  std::ostringstream stack;
  // The classic locale keeps line numbers free of digit grouping, so 1234 is not printed as 1,234.
  stack.imbue(std::locale::classic());
  stack << '\n';
  for (const WuxCallFrame* f = frame; f != nullptr; f = f->previous) {
    stack << "    ";
    if (f->thunk != nullptr && f->thunk->getSource()) {
      f->thunk->getSource().as<WuxHSourceDesc>()->printSourceName(stack);
    } else {
      stack << "???";
    }
    stack << ':' << (f->statement != nullptr ? f->statement->line : 0);
    const std::string name = functionName(f);
    if (!name.empty()) stack << " function " << name;
    stack << '\n';
  }
  KivQelMessageImpl callStack(KivQelKeyId::SCRIPT_003_SCRIPTING_CALLSTACK);
  callStack.addStringArgument(stack.str());
  handler->reportWarning(callStack, location);
}

int KivQelScriptIde::printText(const char* text) {
  std::ostream& out = settings_->getExecutionController()->getOutputStream();
  out << text;
  out.flush();
  if (out.fail()) {
    // A failed stream ignores all further output until its state is cleared, so this must come
    // before the warning is written.
    out.clear();
    out << '\n' << "*** WARNING: some characters might be lost" << '\n';
  }
  return 0;
}

// ---- where the interpreter runs ---------------------------------------------------------------------

std::int32_t KivQelScriptRunningLine(const WuxVM* vm) {
  // The result is -1 when there is no interpreter, no running frame or no current statement.
  if (vm == nullptr || vm->getCurrentFrame() == nullptr) return -1;
  const WuxRStatement* statement = vm->getCurrentFrame()->statement;
  return statement != nullptr ? statement->line : -1;
}

const KivQelLocationI* KivQelScriptCurrentLocation(WuxVM* vm, KivEnvI* env) {
  WuxCallFrame* frame = vm != nullptr ? vm->getCurrentFrame() : nullptr;
  // Without a running frame the shared unknown location is returned, not a new one.
  if (frame == nullptr) return &KivQelUnknownLocation;
  const std::int32_t line = frame->statement != nullptr ? frame->statement->line : 0;
  const std::string file = frame->thunk != nullptr ? sourceName(frame->thunk->getSource()) : "???";
  return KivQelMakeLocation(env, line, -1, line, -1, file.c_str());
}
