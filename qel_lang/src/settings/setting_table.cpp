/*
 * Keeps the settings as rows addressed by index. A static table supplies name, type, default and
 * choices, and the constructor copies it into records that hold a default and a current value.
 * Callers turn a name into a row with find() or indexOf() and then use the getters and setters on
 * that row. The setters warn once about a replaced setting, and setBool and setInt also pass
 * certain rows on to the error handler. A choice row stores a number but is read as a name.
 */
#include <strings.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/settings.h"
#include "kivqel/stream_locale.h"

namespace {

constexpr const char* settingTableUnit = "settingtable";

// The entry with the null name ends the list; the loops stop on that name and not on the value.
constexpr KivQelSettingChoiceEntry RelaxationLevels[] = {{0, "default"}, {1, "labeledConstraints"}, {-1, nullptr}};

// Flags are held as 1 or 0 in the integer form that setBool writes and isDefault compares.
constexpr KivQelSettingWord flag(bool on) { return KivQelSettingWord{on ? 1 : 0}; }
constexpr KivQelSettingWord settingTableInteger(KivInt n) { return KivQelSettingWord{n}; }
constexpr KivQelSettingWord noText() { return KivQelSettingWord{0}; }

struct Row {
  const char* name;
  KivQelSettingType type;
  KivQelSettingWord defaultValue;
  // Null for rows that are not choices, which makes the loops over choices end at once.
  const KivQelSettingChoiceEntry* choices = nullptr;
};

// The settings in row order. The defaults of "resolverPath" and "tmpDir" are set at construction.
const Row StaticRows[KivQelSettingRowCount] = {
    {"locations", KivQelSettingFlag, flag(false)},
    {"dvarNames", KivQelSettingFlag, flag(false)},
    {"warnings", KivQelSettingFlag, flag(true)},
    {"forceUsage", KivQelSettingFlag, flag(false)},
    {"displayWidth", KivQelSettingInteger, settingTableInteger(75)},
    {"displayPrecision", KivQelSettingInteger, settingTableInteger(4)},
    {"displayIndex", KivQelSettingFlag, flag(false)},
    {"displayComponentName", KivQelSettingFlag, flag(false)},
    {"displayOnePerLine", KivQelSettingFlag, flag(false)},
    {"dbExecuteFailOnError", KivQelSettingFlag, flag(false)},
    {"dbUpdateBatchSize", KivQelSettingInteger, settingTableInteger(3000)},
    {"dbReadBatchSize", KivQelSettingInteger, settingTableInteger(1)},
    {"bigMapThreshold", KivQelSettingInteger, settingTableInteger(100)},
    {"mainEndEnabled", KivQelSettingFlag, flag(true)},
    {"_memoryEmphasis", KivQelSettingFlag, flag(false)},
    {"names", KivQelSettingFlag, flag(false)},
    {"skipAssert", KivQelSettingFlag, flag(false)},
    {"resolverPath", KivQelSettingText, noText()},
    {"relaxationLevel", KivQelSettingChoice, settingTableInteger(0), RelaxationLevels},
    {"skipWarnNeverUsedElements", KivQelSettingFlag, flag(false)},
    {"_useSortedSets", KivQelSettingFlag, flag(false)},
    {"tmpDir", KivQelSettingText, noText()},
    {"keepTmpFiles", KivQelSettingFlag, flag(false)},
    {"run_maxErrors", KivQelSettingInteger, settingTableInteger(50)},
    {"run_maxWarnings", KivQelSettingInteger, settingTableInteger(100)},
    {"run_processFeasible", KivQelSettingFlag, flag(false)},
    {"run_displaySolution", KivQelSettingFlag, flag(true)},
    {"run_displayRelaxations", KivQelSettingFlag, flag(true)},
    {"run_displayConflicts", KivQelSettingFlag, flag(true)},
    {"run_displayProfile", KivQelSettingFlag, flag(true)},
    {"run_engineLog", KivQelSettingText, noText()},
    {"run_callPopulate", KivQelSettingFlag, flag(false)},
    {"run_engineExportExtension", KivQelSettingText, noText()},
    {"_undefinedDataError", KivQelSettingFlag, flag(true)},
    {"mainNewEngineEnv", KivQelSettingFlag, flag(true)},
    {"debuginfo", KivQelSettingFlag, flag(false)},
    {"datachecks", KivQelSettingFlag, flag(true)},
    {"GC", KivQelSettingFlag, flag(true)},
    {"delayExtraction", KivQelSettingFlag, flag(true)},
    {"slicingCache", KivQelSettingFlag, flag(true)},
    {"VMConfig", KivQelSettingText, noText()},
    {"run_exportExternalData", KivQelSettingText, noText()},
    {"run_exportInternalData", KivQelSettingText, noText()},
    {"cloudMode", KivQelSettingFlag, flag(false)},
    {"tekk_processFeasible", KivQelSettingFlag, flag(true)},
};

std::string decimal(KivInt n) {
  std::ostringstream os;
  {
    // The "C" locale has no digit grouping, so 3000 is written as "3000". The inner block ends the
    // guard while the stream still exists.
    KivQelStreamLocale guard(os, "C");
    os << n;
  }
  return os.str();
}

}  // namespace

KivQelSettingTable::KivQelSettingTable(KivEnvI* env, KivQelErrorHandlerI* errorHandler)
    : KivEnvObjectI(env), errorHandler_(errorHandler) {
  KivQelGlobalLock lock;
  rows_.reserve(KivQelSettingRowCount);
  for (KivInt i = 0; i < KivQelSettingRowCount; ++i) {
    const Row& row = StaticRows[i];
    // The index stored in the record equals its position in rows_, which is what lets find()
    // return it as a row. Default and current value start out equal.
    rows_.push_back(KivQelSettingRecord{i, row.name, row.type, row.defaultValue, row.defaultValue, row.choices});
  }
  const bool dosk = errorHandler_ != nullptr && errorHandler_->isDOSKEnabled();
  // Only the default is changed here; the loop below brings the current value into line. Without
  // an error handler the shorter path is used.
  rows_[KivQelSettingResolverPath].defaultValue.s = dosk ? "$QELROOT/lib;$DOSKROOT/lib" : "$QELROOT/lib";
  rows_[KivQelSettingTmpDir].defaultValue.s = KivQelGetTempDir();
  replacedBy_.assign(KivQelSettingRowCount, -1);
  // replacedBy_ has to be filled before the loop below, because setString reads it through
  // warnIfDeprecated. A value of -1 means the setting has no replacement.
  replacedBy_[KivQelSettingDvarNames] = KivQelSettingNames;
  for (KivInt i = 0; i < KivQelSettingRowCount; ++i) {
    const KivQelSettingRecord& record = rows_[static_cast<std::size_t>(i)];
    // Going through setString makes the current value an interned text. Text rows without a
    // default keep their null.
    if (record.type == KivQelSettingText && record.defaultValue.s != nullptr) setString(i, record.defaultValue.s);
  }
}

KivQelSettingTable::~KivQelSettingTable() = default;

// Names are compared without regard to case, so "DISPLAYWIDTH" finds "displayWidth". A null or
// unknown name gives -1.
KivInt KivQelSettingTable::find(const char* name) const {
  if (name == nullptr) return -1;
  for (const KivQelSettingRecord& record : rows_)
    if (strcasecmp(record.name, name) == 0) return record.index;
  return -1;
}

// For names that are expected to exist: where find() returns -1, this throws an internal error.
KivInt KivQelSettingTable::indexOf(const char* name) const {
  const KivInt row = find(name);
  if (row >= 0) return row;
  KivQelInternal error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument("no setting").addStringArgument(name).addStringArgument(settingTableUnit).addIntArgument(230);
  throw error;
}

// A choice row comes back as its name in the s member, not as the stored number: relaxationLevel
// with 1 stored gives "labeledConstraints". Callers must therefore look at the row's type before
// reading the word.
KivQelSettingWord KivQelSettingTable::getValue(KivInt row) const {
  const KivQelSettingRecord& record = getRecord(row);
  if (record.type == KivQelSettingChoice) {
    KivQelSettingWord word;
    word.s = getChoiceName(row);
    return word;
  }
  return record.current;
}

const char* KivQelSettingTable::getChoiceName(KivInt row) const {
  const KivQelSettingRecord& record = getRecord(row);
  // Values and positions agree in the one choice list.
  KivInt position = 0;
  // The stored value is compared with the position, so each choice list must number its entries 0,
  // 1, 2 and so on in order. With 1 stored, "default" at 0 is passed over and the entry at 1
  // matches; a number beyond the list gives null.
  for (const KivQelSettingChoiceEntry* c = record.choices; c != nullptr && c->name != nullptr; ++c, ++position)
    if (position == record.current.i) return c->name;
  return nullptr;
}

void KivQelSettingTable::setBool(KivInt row, bool value) {
  // The error handler is updated before the row, so if that throws the stored value is unchanged.
  pushToErrorHandler(row, value ? 1 : 0);
  warnIfDeprecated(row);
  rows_[static_cast<std::size_t>(row)].current.i = value ? 1 : 0;
}

void KivQelSettingTable::setInt(KivInt row, KivInt value) {
  // Choice rows take another path, so that a number missing from the list is refused instead of
  // stored.
  if (getRecord(row).type == KivQelSettingChoice) {
    setChoiceByValue(row, value);
    return;
  }
  pushToErrorHandler(row, value);
  warnIfDeprecated(row);
  rows_[static_cast<std::size_t>(row)].current.i = value;
}

void KivQelSettingTable::setString(KivInt row, const char* text) {
  if (getRecord(row).type == KivQelSettingChoice) {
    setChoiceByName(row, text);
    return;
  }
  // The row holds the interned pointer, not the caller's. Null is stored as null, whereas a choice
  // row refuses it.
  const char* interned = text != nullptr ? env_->intern(text) : nullptr;
  warnIfDeprecated(row);
  rows_[static_cast<std::size_t>(row)].current.s = interned;
}

void KivQelSettingTable::setNum(KivInt row, KivNum value) {
  warnIfDeprecated(row);
  rows_[static_cast<std::size_t>(row)].current.n = value;
}

// Builds the error from the setting's name, the refused value and the list of accepted choices;
// asInteger tells whether number or value is the refused one. It always throws, and
// setChoiceByValue relies on that by having no return after the call.
void KivQelSettingTable::raiseImpossibleValue(KivInt row, const std::string& value, bool asInteger,
                                              KivInt number) const {
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_060_MODEL_IMPOSSIBLE_VALUE);
  error.addStringArgument(getRecord(row).name);
  if (asInteger) {
    error.addLongArgument(number);
  } else {
    error.addStringArgument(value);
  }
  error.addStringArgument(getChoiceList(row));
  throw error;
}

KivInt KivQelSettingTable::setChoiceByValue(KivInt row, KivInt value) {
  for (const KivQelSettingChoiceEntry* c = getRecord(row).choices; c != nullptr && c->name != nullptr; ++c) {
    if (c->value == value) {
      // The warning waits for a match, so a refused value neither warns nor changes the row.
      warnIfDeprecated(row);
      rows_[static_cast<std::size_t>(row)].current.i = value;
      return value;
    }
  }
  raiseImpossibleValue(row, std::string(), true, value);
}

void KivQelSettingTable::setChoiceByName(KivInt row, const char* text) {
  if (text == nullptr) throw KivQelAssertFailed(settingTableUnit, 291);
  for (const KivQelSettingChoiceEntry* c = getRecord(row).choices; c != nullptr && c->name != nullptr; ++c) {
    // Case is ignored, and the entry's number is what gets stored: "DEFAULT" stores 0.
    if (strcasecmp(c->name, text) == 0) {
      warnIfDeprecated(row);
      rows_[static_cast<std::size_t>(row)].current.i = c->value;
      return;
    }
  }
  raiseImpossibleValue(row, text, false, 0);
}

// Lists the choices for error messages; relaxationLevel gives "default:0, labeledConstraints:1".
std::string KivQelSettingTable::getChoiceList(KivInt row) const {
  std::string list;
  for (const KivQelSettingChoiceEntry* c = getRecord(row).choices; c != nullptr && c->name != nullptr; ++c) {
    if (!list.empty()) list += ", ";
    list += std::string(c->name) + ":" + decimal(c->value);
  }
  return list;
}

bool KivQelSettingTable::isDefault(KivInt row) const {
  const KivQelSettingRecord& record = getRecord(row);
  switch (record.type) {
    case KivQelSettingNumber:
      return record.current.n == record.defaultValue.n;
    case KivQelSettingText: {
      const char* a = record.current.s;
      const char* b = record.defaultValue.s;
      // Equal pointers settle the common case, including two nulls. Otherwise both texts must
      // exist and may differ only in case.
      return a == b || (a != nullptr && b != nullptr && strcasecmp(a, b) == 0);
    }
    case KivQelSettingFlag:
    case KivQelSettingInteger:
    case KivQelSettingChoice:
    case 5:
      return record.current.i == record.defaultValue.i;
    // A type without a comparison rule throws, since either answer could mislead the caller.
    default: {
      KivQelInternal error(KivQelKeyId::INTERNAL_004_INTERNAL_ERROR_LOC);
      error.addStringArgument("unsupported setting type").addStringArgument(settingTableUnit).addIntArgument(252);
      throw error;
    }
  }
}

void KivQelSettingTable::warnIfDeprecated(KivInt row) {
  const KivInt replacement = replacedBy_[static_cast<std::size_t>(row)];
  if (replacement == -1) return;
  KivQelMessageImpl message(KivQelKeyId::INTERFACE_052_MODEL_SETTING_DEPRECATED);
  message.addStringArgument(getRecord(row).name).addStringArgument(getRecord(replacement).name);
  // Cleared before reporting, so each replaced setting warns at most once per table, even if the
  // handler sets it again during the report. It is cleared without a handler too.
  replacedBy_[static_cast<std::size_t>(row)] = -1;
  if (errorHandler_ != nullptr) errorHandler_->reportWarning(message, nullptr);
}

// Passes on the settings that the error handler acts on itself; other rows are ignored.
void KivQelSettingTable::pushToErrorHandler(KivInt row, KivInt value) {
  if (errorHandler_ == nullptr) return;
  switch (row) {
    case KivQelSettingWarnings:
    case KivQelSettingDebugInfo: {
      // The sign of the warning limit serves as an on/off switch that keeps its size. With a limit
      // of 100, switching warnings off sets -100 and switching them on again restores 100. A limit
      // of 0, or one that already has the right sign, is left alone.
      const KivInt limit = errorHandler_->getMaxWarnings();
      // The most negative limit has no positive counterpart: it turns into the largest one.
      const KivInt negated = limit == std::numeric_limits<KivInt>::min() ? std::numeric_limits<KivInt>::max() : -limit;
      if ((value != 0 && limit < 0) || (value == 0 && limit > 0)) errorHandler_->setMaxWarnings(negated);
      break;
    }
    case KivQelSettingRunMaxErrors:
      errorHandler_->setMaxErrors(value);
      break;
    case KivQelSettingRunMaxWarnings:
      // Replaces the limit together with its sign, so a positive value also undoes an earlier
      // switch-off.
      errorHandler_->setMaxWarnings(value);
      break;
    default:
      break;
  }
}
