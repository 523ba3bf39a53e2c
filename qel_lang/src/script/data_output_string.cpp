// "_KivQelDataOutputString": text in the data-file syntax written call by call from scripts, into a
// string or into a file, through a data serializer.
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kiv/rtti.h"
#include "kivqel/data_serializer.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/stream_locale.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/vm.h"

namespace {

// The serializer with the file it writes to (file mode) or its own text (string mode). Deleted by
// "end", or by the environment when it ends.
class DataOutputString : public KivDestroyableI {
public:
  // String mode.
  explicit DataOutputString(KivEnvI* env) : KivDestroyableI(env) {
    // The serializer comes first because the locale guard needs its stream. The file constructor
    // goes the other way round: the stream exists first and is handed to the serializer last.
    serializer_ = new (env) KivQelDataSerializerI(env, -1);
    // The "C" locale writes a point as the decimal mark and no digit grouping, whatever locale the
    // process runs under.
    locale_ = std::make_unique<KivQelStreamLocale>(serializer_->getStream(), "C");
  }
  // File mode: the file is made anew (the serializer owns the stream).
  DataOutputString(KivEnvI* env, const char* path) : KivDestroyableI(env) {
    // Truncation happens on opening, so an existing file loses its content as soon as the object
    // is made, even if nothing is written afterwards.
    file_ = new std::ofstream(KivQelNativePath(path), std::ios::out | std::ios::trunc);
    locale_ = std::make_unique<KivQelStreamLocale>(*file_, "C");
    serializer_ = new (env) KivQelDataSerializerI(env, file_, -1);
  }
  ~DataOutputString() override {
    // The locale guard refers to a stream that the serializer owns in both modes, so it must go
    // before the serializer does.
    locale_.reset();
    delete serializer_;
  }
  // A copy would delete the same serializer a second time, so copying is ruled out.
  DataOutputString(const DataOutputString&) = delete;
  DataOutputString& operator=(const DataOutputString&) = delete;

  KivQelDataSerializerI* serializer() const { return serializer_; }
  // The pointer is set only in the file constructor and is not cleared by close(), so the mode
  // stays the same for the object's whole life.
  bool isFileMode() const { return file_ != nullptr; }
  // The text so far (string mode; "" in file mode).
  std::string text() const { return isFileMode() ? std::string() : serializer_->getText(); }
  // Flushes and closes the file (file mode; nothing in string mode).
  void close() {
    if (file_ == nullptr) return;
    // The guard is released while the stream is still open. The destructor resets it again, which
    // does nothing on an empty pointer.
    locale_.reset();
    file_->flush();
    file_->close();
  }

private:
  KivQelDataSerializerI* serializer_ = nullptr;
  std::ofstream* file_ = nullptr;  // owned by the serializer
  std::unique_ptr<KivQelStreamLocale> locale_;
};

// The kind of the single argument a table method takes; None stands for a method called without
// arguments.
enum class Argument { None, Int, Num, String };

// Ties a script method name to the serializer call it makes. callMethod passes all three values to
// every row, and the row's function uses the one that `argument` names; the others arrive as 0, 0
// or "".
struct MethodRow {
  const char* name;
  Argument argument;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*call)(KivQelDataSerializerI& s, KivInt i, KivNum x, const char* text);
};

// In the order of the methods; "getString" and "close" come after these.
const MethodRow Methods[] = {
    {"startElement", Argument::String,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char* t) { s.startElement(t, false); }},
    {"endElement", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endElement(); }},
    {"startArray", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.startArray(); }},
    {"endArray", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endArray(); }},
    {"startIndexedArray", Argument::None,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.startIndexedArray(); }},
    {"endIndexedArray", Argument::None,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endIndexedArray(); }},
    {"startTuple", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.startTuple(); }},
    {"endTuple", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endTuple(); }},
    {"startNamedTuple", Argument::None,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.startNamedTuple(); }},
    {"endNamedTuple", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endNamedTuple(); }},
    {"startSet", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.startSet(); }},
    {"endSet", Argument::None, [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endSet(); }},
    {"setItemIntIndex", Argument::Int,
     [](KivQelDataSerializerI& s, KivInt i, KivNum, const char*) { s.addIntIndex(i); }},
    {"setItemNumIndex", Argument::Num,
     [](KivQelDataSerializerI& s, KivInt, KivNum x, const char*) { s.addNumIndex(x); }},
    {"setItemStringIndex", Argument::String,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char* t) { s.addStringIndex(t); }},
    {"setItemName", Argument::String, [](KivQelDataSerializerI& s, KivInt, KivNum, const char* t) { s.addName(t); }},
    {"startItemTypleIndex", Argument::None,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.startIndexTuple(); }},
    {"endItemTypleIndex", Argument::None,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char*) { s.endIndexTuple(); }},
    {"addIntItem", Argument::Int, [](KivQelDataSerializerI& s, KivInt i, KivNum, const char*) { s.addInt(i); }},
    {"addNumItem", Argument::Num, [](KivQelDataSerializerI& s, KivInt, KivNum x, const char*) { s.addNum(x); }},
    {"addStringItem", Argument::String,
     [](KivQelDataSerializerI& s, KivInt, KivNum, const char* t) { s.addString(t); }},
};
// Also the index of "getString"; "close" is one higher. With the 21 rows above, indexes 0 to 20
// are serializer calls, 21 is "getString" and 22 is "close".
constexpr int EventCount = static_cast<int>(sizeof(Methods) / sizeof(Methods[0]));

// The list is built on the first call and not changed later, so the returned pointer stays valid.
// Names must keep the order of the table, because callMethod uses a name's position as its row
// number.
const char* const* methodNames() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> list;
    for (const MethodRow& row : Methods) list.push_back(row.name);
    list.push_back("getString");
    list.push_back("close");
    // The null entry ends the list, as in the other name arrays handed to host classes.
    list.push_back(nullptr);
    return list;
  }();
  return names.data();
}

class DataOutputStringClass : public KivQelScriptMainSuperClass {
public:
  using KivQelScriptMainSuperClass::KivQelScriptMainSuperClass;
  const char* getName() override { return KivQelScriptNames::DataOutputString; }
  const char* const* getMethodNames() override { return methodNames(); }
  bool hasConstructor() override { return true; }

  // No argument gives string mode; one argument is a file name and gives file mode. The running
  // model's record supplies both the context for the new record and the model against which the
  // file name is resolved.
  WuxStatus construct(WuxHSymbol*, int argc, const WuxHValuePtr* argv, void*& host) override {
    if (argc > 1) return vm_->raise(RT_TOO_MANY_ARGS);
    KivQelScriptHostRecord* running = currentModelRecord();
    DataOutputString* output = nullptr;
    if (argc == 0) {
      output = new (env_) DataOutputString(env_);
    } else {
      std::string name;
      if (!text(argv[0], name)) return WUX_STAT_ERROR;
      auto* model = static_cast<KivQelModelI*>(running->getObject());
      const std::string path = KivQelScriptResolveForWriting(model, name.c_str());
      output = new (env_) DataOutputString(env_, env_->intern(path.c_str()));
    }
    // The record is what the script value holds as its host; callMethod takes the output object
    // back out of it.
    host = running->getContext()->makeRecord(output, nullptr);
    return WUX_STAT_OK;
  }

  WuxStatus callMethod(WuxHSymbol*, int index, void* host, int argc, const WuxHValuePtr* argv,
                       WuxHValuePtr& result) override {
    auto* output = static_cast<DataOutputString*>(record(host)->getObject());
    // Indexes from EventCount on have no table row, so they must be handled before Methods is
    // indexed. Both of these methods refuse arguments.
    if (index >= EventCount) {
      if (argc > 0) return vm_->raise(RT_TOO_MANY_ARGS);
      if (index == EventCount) {
        // In file mode text() is empty, so the script receives "" here.
        vm_->makeString(output->text().c_str(), result);
      } else {
        output->close();
      }
      return WUX_STAT_OK;
    }
    const MethodRow& row = Methods[index];
    // A row takes either no argument or exactly one, so the two checks below cover every wrong
    // count.
    const int wanted = row.argument == Argument::None ? 0 : 1;
    if (argc < wanted) return vm_->raise(RT_NOT_ENOUGH_ARGS);
    if (argc > wanted) return vm_->raise(RT_TOO_MANY_ARGS);
    KivInt integer = 0;
    KivNum number = 0;
    std::string string;
    // The argument is converted before the serializer is touched, so a failed conversion adds
    // nothing to the output.
    switch (row.argument) {
      case Argument::Int:
        if (!toInteger(argv[0], integer)) return WUX_STAT_ERROR;
        break;
      case Argument::Num:
        if (argv[0]->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
        break;
      case Argument::String:
        if (!text(argv[0], string)) return WUX_STAT_ERROR;
        break;
      case Argument::None:
        break;
    }
    // The C string is valid during the call only, since `string` is a local of this method.
    row.call(*output->serializer(), integer, number, string.c_str());
    return WUX_STAT_OK;
  }

private:
  // A nonzero status and an empty result both count as failure. The characters are copied into
  // `out`, because the converted value is released on return.
  static bool text(const WuxHValuePtr& value, std::string& out) {
    WuxHValuePtr converted;
    if (value->toStringQuiet(converted) || !converted) return false;
    out = converted.as<WuxHString>()->getRep()->chars();
    return true;
  }
  // An exact integer as it is; another number must fit 32 bits and is truncated toward zero.
  bool toInteger(const WuxHValuePtr& value, KivInt& out) {
    double number = 0;
    if (value->toNum(number) != WUX_STAT_OK) return false;
    // A double holds every whole number up to this limit exactly, so such a value is taken without
    // rounding and may exceed 32 bits: 3000000000 passes here, while 2.9 goes on to the range
    // check.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) <= 9007199254740991.0) {
      out = static_cast<KivInt>(number);
      return true;
    }
    // Written as a negated range test so that NaN, which fails every comparison, is refused along
    // with infinities and values out of range. 3000000000.5 is refused here too.
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) {
      vm_->raise(RT_CANNOT_CONVERT_TO_INT, value);
      return false;
    }
    // The fraction is dropped on both sides of zero: 2.9 becomes 2 and -2.9 becomes -2.
    out = static_cast<KivInt>(std::trunc(number));
    return true;
  }
};

}  // namespace

void KivQelScriptMakeDataOutputStringClass(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new DataOutputStringClass(env));
}
