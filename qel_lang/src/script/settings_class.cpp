// The settings seen from scripts: the class "KivQelSettings", whose properties are the settings of
// the settings table by name (case-insensitive), with "_all" and the root of the default profiler's
// tree.
#include <climits>
#include <string>
#include <vector>

#include "kivqel/exception.h"
#include "kivqel/profiler.h"
#include "kivqel/script/classes.h"
#include "kivqel/script/context.h"
#include "kivqel/script/inspection.h"
#include "kivqel/script/values.h"
#include "kivqel/settings.h"
#include "script_objects.h"
#include "wuxscript/iterators.h"
#include "wuxscript/message.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

namespace {

// Ends with null because the list is passed on without a length.
const char* const SettingsProperties[] = {"_profilerRootNode", nullptr};

}  // namespace

// A settings object: reading and writing its settings by name; iterating lists the changed
// settings, or every setting for the object "_all" answers.
class KivQelScriptHSettings : public KivQelScriptHProxy {
public:
  // The flag all affects iteration only; reading and writing by name work alike on both kinds of
  // object.
  KivQelScriptHSettings(WuxVM* vm, KivQelScriptHostRecord* record, WuxHostProxyClass* hostClass, bool all)
      : KivQelScriptHProxy(vm, record, hostClass), all_(all) {}
  const char* getClassName() const override { return "KivQelScriptHSettings"; }

  // Looks among the class's own properties first, then in the settings table, and last for "_all".
  // A setting is converted by the type in its row. A deleted object raises an error instead of
  // touching its settings.
  WuxStatus getNamedProperty(WuxHSymbol* name, WuxHValuePtr& result) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus registered = KivQelScriptHProxy::getNamedProperty(name, result);
    // Any other status, an error included, is final; only a name unknown to the class goes on to
    // the table.
    if (registered != WUX_STAT_NOT_FOUND) return registered;
    KivQelSettingTable* table = settings()->getTable();
    const KivInt row = table->find(name->getName());
    if (row < 0) {
      // Compared exactly, so "_ALL" is not found here, and reached only when the table has no such
      // row.
      if (std::string(name->getName()) != "_all") return WUX_STAT_NOT_FOUND;
      // A value of its own: each value releases its record when it goes.
      KivQelScriptHostRecord* own = getRecord();
      // The new object stands for the same settings, with the same owner and class, and differs
      // only in listing every setting.
      result = new KivQelScriptHSettings(getVM(), own->getContext()->makeRecord(own->getObject(), own->owner),
                                         getHostClass(), true);
      return WUX_STAT_OK;
    }
    const KivQelSettingRecord& setting = table->getRecord(row);
    switch (setting.type) {
      case KivQelSettingFlag:
        result = getVM()->booleanValue(setting.current.i != 0);
        return WUX_STAT_OK;
      case KivQelSettingInteger:
        getVM()->makeNumber(static_cast<double>(setting.current.i), result);
        return WUX_STAT_OK;
      case KivQelSettingNumber:
        getVM()->makeNumber(setting.current.n, result);
        return WUX_STAT_OK;
      case KivQelSettingText:
        // A text setting without a value reads as null, which scripts can tell from an empty
        // string. Writing null in assign is the counterpart.
        if (setting.current.s == nullptr) {
          result = getVM()->nullValue();
        } else {
          getVM()->makeString(setting.current.s, result);
        }
        return WUX_STAT_OK;
      case KivQelSettingChoice: {
        const char* choice = table->getChoiceName(row);
        // A choice is answered as a named number, so scripts can print its name or compute with
        // its value. A value without a name gets an empty one.
        KivQelScriptMakeEnum(getVM(), choice != nullptr ? choice : "", static_cast<double>(setting.current.i), result);
        return WUX_STAT_OK;
      }
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }

  // Follows the same order as reading, but without "_all": that name has no row, so assigning to
  // it raises the error for properties that cannot be set.
  WuxStatus setNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    if (isDeleted()) return raiseDeletedProxy();
    const WuxStatus registered = KivQelScriptHProxy::setNamedProperty(name, value);
    if (registered != WUX_STAT_NOT_FOUND) return registered;
    KivQelSettingTable* table = settings()->getTable();
    const KivInt row = table->find(name->getName());
    // Settings objects take no new properties.
    if (row < 0) return getVM()->raiseCannotSetProperty(name, value);
    // The table's setters report a refused value by throwing. That is turned into a script
    // exception carrying the message, the setting's name and the value, so the script can handle
    // it and no such C++ exception passes through the interpreter.
    try {
      return assign(table, row, value);
    } catch (const KivQelException& e) {
      WuxHValuePtr propertyName;
      getVM()->makeString(name->getName(), propertyName);
      const std::vector<WuxHValuePtr> values{propertyName, value};
      return KivQelScriptRaiseMessage(getVM(), nullptr, "-QEL_EXCEPTION", {e.getMessage()}, &values);
    }
  }

  WuxStatus putNamedProperty(WuxHSymbol* name, const WuxHValuePtr& value) override {
    // Both ways of storing a property share one path, so neither can add a property or skip the
    // conversion.
    return setNamedProperty(name, value);
  }

  WuxStatus getPropertyIterator(WuxHValuePtr& result) override {
    std::vector<const char*> names;
    // A deleted object yields an empty iteration here, not an error as in reading and writing.
    if (!isDeleted()) {
      KivQelSettingTable* table = settings()->getTable();
      for (KivInt row = 0;; ++row) {
        const KivQelSettingRecord* setting = recordAt(table, row);
        if (setting == nullptr) break;
        // The short list leaves out settings at their default and those whose name begins with an
        // underscore, even when changed. The object from "_all" lists them too.
        if (!all_ && (setting->name[0] == '_' || table->isDefault(row))) continue;
        names.push_back(setting->name);
      }
    }
    result = KivQelMakeElementNameIterator(getVM(), std::move(names));
    return WUX_STAT_OK;
  }

private:
  KivQelSettingsI* settings() { return static_cast<KivQelSettingsI*>(getRecord()->getObject()); }

  // The row's record, or null past the end of the table.
  static const KivQelSettingRecord* recordAt(KivQelSettingTable* table, KivInt row) {
    // Only the upper end is checked, so row must not be negative; the loop in getPropertyIterator
    // counts up from 0.
    return row < KivQelSettingRowCount ? &table->getRecord(row) : nullptr;
  }

  // Converts the value to the type of the row and stores it. The table is touched only after the
  // conversion has succeeded, so a value that cannot be converted leaves the setting as it was.
  WuxStatus assign(KivQelSettingTable* table, KivInt row, const WuxHValuePtr& value) {
    switch (table->getRecord(row).type) {
      case KivQelSettingFlag:
        table->setBool(row, value->isTrue());
        return WUX_STAT_OK;
      case KivQelSettingInteger: {
        int number = 0;
        // Numbers outside the 32-bit range are refused, not clamped: 3000000000 raises the
        // conversion error.
        if (!toInt32(value, number)) return getVM()->raise(RT_CANNOT_CONVERT_TO_INT, value);
        table->setInt(row, number);
        return WUX_STAT_OK;
      }
      case KivQelSettingNumber: {
        double number = 0;
        if (value->toNum(number) != WUX_STAT_OK) return WUX_STAT_ERROR;
        table->setNum(row, number);
        return WUX_STAT_OK;
      }
      case KivQelSettingText: {
        if (value->getType() == WUX_TYPE_NULL) {
          table->setString(row, nullptr);
          return WUX_STAT_OK;
        }
        WuxHValuePtr text;
        // A true answer from toStringQuiet means that the conversion failed.
        if (value->toStringQuiet(text) || !text) return WUX_STAT_ERROR;
        table->setString(row, text.as<WuxHString>()->getRep()->chars());
        return WUX_STAT_OK;
      }
      case KivQelSettingChoice: {
        int number = 0;
        // A number selects the choice by value and other values by name. A number that does not
        // fit 32 bits falls through and is tried as a name, using its text.
        if (value->getType() == WUX_TYPE_NUMBER && toInt32(value, number)) {
          table->setChoiceByValue(row, number);
          return WUX_STAT_OK;
        }
        WuxHValuePtr text;
        if (value->toStringQuiet(text) || !text) return WUX_STAT_ERROR;
        table->setChoiceByName(row, text.as<WuxHString>()->getRep()->chars());
        return WUX_STAT_OK;
      }
      default:
        return WUX_STAT_NOT_FOUND;
    }
  }

  // A number within the 32-bit range, truncated toward zero.
  static bool toInt32(const WuxHValuePtr& value, int& out) {
    double number = 0;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The test must precede the cast, which is undefined for values out of range. 2.9
    // gives 2 and -2.9 gives -2.
    if (value->toNumber(number) != WUX_STAT_OK || !(number >= INT_MIN && number <= INT_MAX)) return false;
    out = static_cast<int>(number);
    return true;
  }

  bool all_;
};

namespace {

// Connects the settings to the class mechanism. It supplies the class name and the one property
// that is not in the table, and makes the proxy objects that do the table lookups.
class SettingsClass : public KivQelScriptSuperClass {
public:
  using KivQelScriptSuperClass::KivQelScriptSuperClass;
  const char* getName() override { return KivQelScriptNames::Settings; }
  const char* const* getPropertyNames() override { return SettingsProperties; }
  // "_profilerRootNode": a new node object of the default profiler's root, null without one.
  WuxStatus getPropertyValue(WuxHSymbol*, int, void* host, WuxHValuePtr& result) override {
    auto* settings = static_cast<KivQelSettingsI*>(record(host)->getObject());
    // The cast gives null both without a profiler and for one of another kind, so either case
    // leads to a null root.
    auto* profiler = dynamic_cast<KivQelSectionProfilerI*>(settings->getProfiler());
    KivQelScriptMakeProfilerNode(vm_, profiler != nullptr ? profiler->peekRootNode() : nullptr, result);
    return WUX_STAT_OK;
  }
  void makeWrapperAs(void* host, WuxHostProxyClass* asClass, WuxHValuePtr& result) override {
    // Objects made here list only changed settings; the complete kind comes solely from reading
    // "_all".
    result = new KivQelScriptHSettings(getVM(), record(host), asClass, false);
  }
};

}  // namespace

// Adds the class at the end of the caller's list and leaves the entries already there untouched.
void KivQelScriptMakeSettingsClass(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out) {
  out.push_back(new SettingsClass(env));
}
