// The script extras of files and text: "KivQelFile" (a file or folder by name), "KivQelInputFile"
// and "KivQelOutputFile" (text streams opened by name on first use), "KivQelOutputString" (text
// gathered in memory) and "KivQelGetEnv"; their registration with the Java functions.
#include "kivqel/script/extras.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/script/context.h"
#include "wuxscript/hostproxy.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

[[noreturn]] void raiseNoFile(const std::string& name) {
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE);
  error.addStringArgument(name);
  throw error;
}

WuxStatus raiseKey(WuxVM* vm, const char* key, const std::string& argument) {
  return KivQelScriptRaiseMessage(vm, nullptr, key, {argument});
}

// The name resolved for reading: through the resource resolver of the running model; the name
// itself when the resolver does not know it.
std::string resolveForReading(WuxVM* vm, const std::string& name) {
  const std::string path = KivQelScriptCurrentContext(vm)->resolvePath(name.c_str());
  return path.empty() ? KivQelNativePath(name.c_str()) : path;
}

// The name resolved for writing: against the folder of the running model's source.
std::string resolveForWriting(WuxVM* vm, const std::string& name) {
  return KivQelScriptResolveForWriting(KivQelScriptCurrentContext(vm)->getModel(), name.c_str());
}

// Host objects counted by the script values that wrap them.
struct Counted {
  virtual ~Counted() = default;
  int references = 0;
};

// A base of the extras classes: no superclass, constructible, property writes refused, unknown
// properties refused, host objects counted.
class ExtrasClass : public WuxHostProxyClass {
public:
  bool rejectsUnknownProperties() override { return true; }
  bool hasConstructor() override { return true; }
  WuxStatus setPropertyValue(WuxHSymbol* name, int, void*, const WuxHValuePtr&) override {
    return raiseCannotSetProperty(name);
  }
  void retainObject(void* host) override { ++static_cast<Counted*>(host)->references; }
  void releaseObject(void* host) override {
    auto* object = static_cast<Counted*>(host);
    if (--object->references <= 0) delete object;
  }

protected:
  WuxStatus badIndex(const char* what) { return vm_->raise(RT_OTHER, std::string(what)); }
};

// ---- "KivQelFile" ------------------------------------------------------------------------------------

struct QelFile : Counted {
  std::string name;
  std::string path;
  std::vector<std::string> listing;  // the folder's entries in name order, once listed
  std::size_t next = 0;
};

class FileClass : public ExtrasClass {
public:
  const char* getName() override { return "KivQelFile"; }
  const char* const* getPropertyNames() override {
    static const char* const names[] = {"isDirectory",  "exists",    "name", "isHidden",
                                        "absolutePath", "separator", nullptr};
    return names;
  }
  const char* const* getMethodNames() override {
    static const char* const names[] = {"getFirstFileName", "getNextFileName", nullptr};
    return names;
  }
  WuxStatus construct(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (KivQelGetCloudMode()) return raiseKey(vm_, "-SCRIPTING_CLASS_NOT_SUPPORTED_ON_CLOUD", "KivQelFile");
    if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto file = std::make_unique<QelFile>();
    if (!KivQelScriptValueText(argv[0], file->name)) return WUX_STAT_ERROR;
    file->path = resolveForWriting(vm_, file->name);
    host = file.release();
    return WUX_STAT_OK;
  }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    auto* file = static_cast<QelFile*>(host);
    struct stat st {};
    auto status = [&] {
      if (::stat(file->path.c_str(), &st) != 0) raiseNoFile(file->name);
    };
    switch (index) {
      case 0:
        status();
        return makeBool(S_ISDIR(st.st_mode), result);
      case 1:
        return makeBool(KivQelFileExists(file->path.c_str()), result);
      case 2:
        return makeString(file->name.c_str(), result);
      case 3:
        status();
        return makeBool(std::filesystem::path(file->path).filename().string().rfind('.', 0) == 0, result);
      case 4: {
        if (KivQelGetCloudMode()) return raiseKey(vm_, "-CLOUD_UNSUPPORTED_SYSTEM_OP", "KivQelFile::absolutePath");
        status();
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(file->path, error);
        if (error) {
          result = vm_->nullValue();
          return WUX_STAT_OK;
        }
        return makeString(full.lexically_normal().string().c_str(), result);
      }
      case 5:
        return makeString("/", result);
      default:
        return badIndex("bad property index");
    }
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr*,
                       WuxHValuePtr& result) override {
    auto* file = static_cast<QelFile*>(host);
    if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    if (index != 0 && index != 1) return badIndex("bad method index");
    if (!KivQelFileExists(file->path.c_str())) raiseNoFile(file->name);
    if (index == 0) {
      file->listing.clear();
      file->next = 0;
      std::error_code error;
      for (std::filesystem::directory_iterator it(file->path, error), end; !error && it != end; it.increment(error))
        file->listing.push_back(it->path().filename().string());
      std::sort(file->listing.begin(), file->listing.end());
    }
    if (file->next >= file->listing.size()) {
      result = vm_->nullValue();
      return WUX_STAT_OK;
    }
    return makeString(file->listing[file->next++].c_str(), result);
  }
};

// ---- "KivQelInputFile" and "KivQelOutputFile" ------------------------------------------------------

// A text stream on a file named by the script: opened by name on its first use or by "open".
struct Stream : Counted {
  std::string name;
  bool opened = false;
  std::unique_ptr<std::fstream> file;
  bool append = false;
};

class StreamClass : public ExtrasClass {
public:
  explicit StreamClass(bool output) : output_(output) {}
  const char* getName() override { return output_ ? "KivQelOutputFile" : "KivQelInputFile"; }
  const char* const* getPropertyNames() override {
    static const char* const input[] = {"eof", "isOpen", "exists", nullptr};
    static const char* const output[] = {"isOpen", "exists", nullptr};
    return output_ ? output : input;
  }
  const char* const* getMethodNames() override {
    static const char* const input[] = {"open", "close", "readline", nullptr};
    static const char* const output[] = {"open", "close", "write", "writeln", nullptr};
    return output_ ? output : input;
  }
  WuxStatus construct(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (output_ && KivQelGetCloudMode())
      return raiseKey(vm_, "-SCRIPTING_CLASS_NOT_SUPPORTED_ON_CLOUD", "KivQelScriptOutputFile");
    if (checkArgCount(name, argc, 0, output_ ? 2 : 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    auto stream = std::make_unique<Stream>();
    if (argc > 0 && !KivQelScriptValueText(argv[0], stream->name)) return WUX_STAT_ERROR;
    if (!output_ && argc > 0 && !KivQelIsPathAllowed(stream->name.c_str()))
      return KivQelScriptRaiseMessage(vm_, nullptr, "-CLOUD_UNSUPPORTED_ABSOLUTE_PATH",
                                      {stream->name, "KivQelInputFile"});
    if (argc > 1) stream->append = argv[1]->isTrue();
    host = stream.release();
    return WUX_STAT_OK;
  }
  WuxStatus getPropertyValue(WuxHSymbol*, int index, void* host, WuxHValuePtr& result) override {
    auto* stream = static_cast<Stream*>(host);
    if (!output_ && index == 0) {
      if (!stream->opened && stream->file == nullptr) openName(stream, stream->name);
      return makeBool(stream->file == nullptr || stream->file->peek() == std::char_traits<char>::eof(), result);
    }
    if (output_) ++index;
    switch (index) {
      case 1:
        return makeBool(stream->file != nullptr, result);
      case 2:
        return makeBool(KivQelFileExists(resolve(stream->name).c_str()), result);
      default:
        return badIndex("bad property index");
    }
  }
  WuxStatus callMethod(WuxHSymbol* name, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    auto* stream = static_cast<Stream*>(host);
    switch (index) {
      case 0: {  // open
        if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
        std::string text;
        if (!KivQelScriptValueText(argv[0], text)) return WUX_STAT_ERROR;
        openName(stream, text);
        return WUX_STAT_OK;
      }
      case 1:  // close
        if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
        stream->file.reset();
        return WUX_STAT_OK;
      case 2:
        if (!output_) {
          if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
          return readLine(stream, result);
        }
        return write(stream, argc, argv, false);
      case 3:
        if (output_) return write(stream, argc, argv, true);
        [[fallthrough]];
      default:
        return badIndex("bad method index");
    }
  }

private:
  std::string resolve(const std::string& name) {
    return output_ ? resolveForWriting(vm_, name) : resolveForReading(vm_, name);
  }
  const char* errorKey() const { return output_ ? "-SCRIPTING_STREAM_WRITE_ERROR" : "-SCRIPTING_STREAM_READ_ERROR"; }

  void openName(Stream* stream, const std::string& name) {
    stream->name = name.empty() ? name : resolve(name);
    stream->opened = true;
    stream->file.reset();
    if (output_) {
      if (stream->name.empty()) return;  // nothing to write to: every write fails
      stream->file = std::make_unique<std::fstream>(stream->name,
                                                    std::ios::out | (stream->append ? std::ios::app : std::ios::trunc));
      return;
    }
    if (!KivQelFileExists(stream->name.c_str())) raiseNoFile(name);
    stream->file = std::make_unique<std::fstream>(stream->name, std::ios::in | std::ios::binary);
  }

  // A usable stream, opened on first use; false with the stream's error raised.
  bool ready(Stream* stream) {
    if (!stream->opened && stream->file == nullptr) openName(stream, stream->name);
    if (stream->file == nullptr || stream->file->fail() || stream->file->bad()) {
      raiseKey(vm_, errorKey(), stream->name);
      return false;
    }
    return true;
  }

  WuxStatus readLine(Stream* stream, WuxHValuePtr& result) {
    if (!ready(stream)) return WUX_STAT_ERROR;
    stream->file->clear();
    std::string line;
    std::getline(*stream->file, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    vm_->makeString(line.c_str(), static_cast<int>(line.size()), result);
    return WUX_STAT_OK;
  }

  WuxStatus write(Stream* stream, int argc, const WuxHValuePtr* argv, bool newline) {
    for (int i = 0; i < argc; ++i) {
      std::string text;
      if (!KivQelScriptValueText(argv[i], text)) return WUX_STAT_ERROR;
      if (!ready(stream)) return WUX_STAT_ERROR;
      *stream->file << text;
    }
    if (newline) {
      if (!stream->opened && stream->file == nullptr) openName(stream, stream->name);
      if (stream->file != nullptr && !stream->file->fail()) {
        *stream->file << '\n';
        stream->file->flush();
      }
    }
    return WUX_STAT_OK;
  }

  bool output_;
};

// ---- "KivQelOutputString" ----------------------------------------------------------------------------

struct OutputString : Counted {
  std::ostringstream text;
};

class OutputStringClass : public ExtrasClass {
public:
  const char* getName() override { return "KivQelOutputString"; }
  bool rejectsUnknownProperties() override { return false; }
  WuxStatus getPropertyValue(WuxHSymbol*, int, void*, WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  WuxStatus setPropertyValue(WuxHSymbol*, int, void*, const WuxHValuePtr&) override { return WUX_STAT_NOT_FOUND; }
  const char* const* getMethodNames() override {
    static const char* const names[] = {"write", "writeln", "getString", nullptr};
    return names;
  }
  WuxStatus construct(WuxHSymbol* name, int argc, const WuxHValuePtr*, void*& host) override {
    if (checkArgCount(name, argc, 0, 0) != WUX_STAT_OK) return WUX_STAT_ERROR;
    host = new OutputString();
    return WUX_STAT_OK;
  }
  WuxStatus callMethod(WuxHSymbol*, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    auto* output = static_cast<OutputString*>(host);
    if (!output->text.good()) return raiseKey(vm_, "-SCRIPTING_STREAM_WRITE_ERROR", "KivQelOutputString");
    if (index == 2) return makeString(output->text.str().c_str(), result);
    if (index != 0 && index != 1) return badIndex("bad method index");
    for (int i = 0; i < argc; ++i) {
      std::string text;
      if (!KivQelScriptValueText(argv[i], text)) return WUX_STAT_ERROR;
      output->text << text;
    }
    if (index == 1) output->text << '\n';
    return WUX_STAT_OK;
  }
};

// ---- "KivQelGetEnv" --------------------------------------------------------------------------------------

class GetEnvFunction : public WuxHostProxyFunction {
public:
  const char* getName() override { return "KivQelGetEnv"; }
  WuxStatus call(WuxHSymbol* name, int argc, const WuxHValuePtr* argv, WuxHValuePtr& result) override {
    if (KivQelGetCloudMode()) return raiseKey(vm_, "-CLOUD_UNSUPPORTED_SYSTEM_OP", "KivQelGetEnv");
    if (checkArgCount(name, argc, 1, 1) != WUX_STAT_OK) return WUX_STAT_ERROR;
    std::string variable;
    if (!KivQelScriptValueText(argv[0], variable)) return WUX_STAT_ERROR;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) {
      result = vm_->undefinedValue();
      return WUX_STAT_OK;
    }
    return makeString(value, result);
  }
};

}  // namespace

bool KivQelScriptValueText(const WuxHValuePtr& value, std::string& out) {
  WuxHValuePtr text;
  if (!value) {
    out = "undefined";
    return true;
  }
  if (value->toStringValue(text) != WUX_STAT_OK || !text) return false;
  out = text.as<WuxHString>()->getRep()->str();
  return true;
}

void KivQelScriptRegisterExtras(WuxVM* vm, KivEnvI*) {
  vm->registerHostDesc(new GetEnvFunction());
  WuxHostProxyFunction* callJava = KivQelScriptMakeCallJava();
  vm->registerHostDesc(callJava);
  vm->registerHostDesc(KivQelScriptMakeImportJava(callJava));
  vm->registerHostDesc(new StreamClass(false));
  vm->registerHostDesc(new StreamClass(true));
  vm->registerHostDesc(new OutputStringClass());
  vm->registerHostDesc(new FileClass());
}
