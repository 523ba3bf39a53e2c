/*
 * Translates a caught exception into reports on an error handler. KivQelErrorReports::report has
 * KivQelExceptionReports::find pick the table row for the exception's class and calls the row's
 * function, which fills a message through the Report builder and sends it as an error or a
 * warning. Several functions then name the expressions involved through reportCannotExtract, which
 * takes the location from a property of the object and lets the handler drop an immediate repeat.
 * Message arguments are positional, so the order of the builder calls is part of each report's
 * contract with its message pattern.
 */
#include "kivqel/error_reports.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/collected_map.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_collection.h"
#include "kiv/data_column.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/generator.h"
#include "kiv/map.h"
#include "kiv/map_exceptions.h"
#include "kiv/ord_value.h"
#include "kiv/range_expr.h"
#include "kiv/scheduling/sched_exceptions.h"
#include "kiv/sorvo.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_buffer.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_collection_errors.h"
#include "kivqel/error_handler.h"
#include "kivqel/excel_exceptions.h"
#include "kivqel/location.h"
#include "kivqel/printer.h"
#include "kivqel/private/expander.h"
#include "zovp/solver/cp.h"

namespace {

// Holds an untyped pointer that KivQelGetLocation casts back, so whoever sets this property must
// store a KivQelLocationI.
constexpr const char* LocationProperty = "__QEL_location";
// An integer property that AlgorithmName turns into the name shown in the reports.
constexpr const char* AlgorithmMarkProperty = "__QEL_algorithm";

// Builds one diagnostic: texts, printed objects and map items as arguments in order.
class Report {
public:
  // Keeps a reference to the handler, so a Report must not outlive it; the printer works in the
  // handler's environment.
  Report(KivQelErrorHandlerI& handler, KivQelKeyId key)
      : handler_(handler), printer_(handler.getEnv()), message_(key) {}

  // A null text still adds an argument. Skipping it would move the later arguments into the wrong
  // places of the pattern.
  Report& text(const char* text) {
    message_.addStringArgument(text != nullptr ? text : "");
    return *this;
  }
  Report& number(KivInt n) {
    message_.addLongArgument(n);
    return *this;
  }
  // The object is printed into a string at once, so the message does not need the object
  // afterwards.
  Report& object(const KivRttiEnvObjectI* object) {
    std::ostringstream os;
    printer_.print(os, object);
    message_.addStringArgument(os.str());
    return *this;
  }
  Report& item(const KivQelObject& value) {
    std::ostringstream os;
    printer_.printMapItem(os, value);
    message_.addStringArgument(os.str());
    return *this;
  }
  // A free tuple over the collection's schema made from the cells, printed.
  Report& tuple(KivTupleCollectionI* collection, const KivTupleCellArrayI* cells) {
    // The "?" keeps the argument's place when there is no schema or no cells to build a tuple
    // from.
    if (collection == nullptr || cells == nullptr) return text("?");
    std::unique_ptr<KivTupleBufferI> buffer(new (handler_.getEnv())
                                                KivTupleBufferI(handler_.getEnv(), collection, cells));
    // The tuple is printed before the buffer is destroyed at the end of this method, so no
    // reference to it stays in the message.
    return object(buffer.get());
  }
  // This may not return: the handler throws on a requested abort and may throw when the error
  // limit is reached. Anything a caller does after send, such as a second report, is then skipped.
  // A null location is accepted, since the handler replaces it by the unknown one.
  void send(const KivQelLocationI* location, bool warning) {
    if (warning) {
      handler_.reportWarning(message_, location);
    } else {
      handler_.reportError(message_, location);
    }
  }

private:
  KivQelErrorHandlerI& handler_;
  KivQelPrinterI printer_;
  KivQelMessageImpl message_;
};

// The value ord() did not find, as a map item by the exception's value kind.
KivQelObject ordValue(const KivOrdValueNotFoundException& e) {
  // Kinds 0 to 3 select integer, number, symbol and tuple, and any other kind gives an empty item.
  // A symbol kind without a symbol throws KivWrongUsage, which leaves the running report before
  // anything has been sent.
  switch (e.getValueKind()) {
    case 0:
      return KivQelObject(e.getIntValue());
    case 1:
      return KivQelObject(e.getNumValue());
    case 2:
      if (e.getSymbol() == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivSymbol through 0 handle");
      return KivQelObject(e.getSymbol());
    case 3:
      return KivQelObject(e.getTuple());
    default:
      return KivQelObject();
  }
}

// How an invalid expression is reported by its reason code: the key, whether the expression is
// named (at its location, and then as not extractable) and whether the second value is an argument.
struct InvalidReason {
  KivQelKeyId key;
  // False for codes 4 and 6. Their reports go to the unknown location, are followed by no "cannot
  // extract" report, and are dropped when the failure of the same aggregate has been reported
  // before.
  bool withExpression;
  // False for codes 7 and 11, which pass the first value alone.
  bool secondValue;
};

// Reasons 0 .. 12 (5, an invalid index, has a report of its own); any other code is 4.
const InvalidReason InvalidReasons[] = {
    {KivQelKeyId::GENERATE_109_LOADER_INVALID_EXPRESSION_MODBYZERO, true, true},
    {KivQelKeyId::GENERATE_108_LOADER_INVALID_EXPRESSION_DIVBYZERO, true, true},
    {KivQelKeyId::GENERATE_110_LOADER_INVALID_EXPRESSION_POWOFNEG, true, true},
    {KivQelKeyId::GENERATE_111_LOADER_INVALID_EXPRESSION_LOGOFNEG, true, true},
    {KivQelKeyId::GENERATE_112_LOADER_INVALID_EXPRESSION_OTHER, false, true},
    {KivQelKeyId::GENERATE_107_LOADER_INVALID_EXPRESSION_INVALID_INDEX, true, true},
    {KivQelKeyId::GENERATE_120_LOADER_INVALID_EXPRESSION_ORD_VALUE_NOT_FOUND, false, true},
    {KivQelKeyId::GENERATE_127_LOADER_INVALID_EXPRESSION_EMPTY_COLLECTION, true, false},
    {KivQelKeyId::GENERATE_132_LOADER_INVALID_EXPRESSION_EMPTY_RANGE, true, true},
    {KivQelKeyId::GENERATE_131_LOADER_INVALID_EXPRESSION_OUT_OF_RANGE_INTERVAL_VALUE, true, true},
    {KivQelKeyId::GENERATE_130_LOADER_INVALID_EXPRESSION_CUMUL_NEGATIVE_VALUE, true, true},
    {KivQelKeyId::GENERATE_128_LOADER_INVALID_EXPRESSION_NAN, true, false},
    {KivQelKeyId::GENERATE_133_LOADER_INVALID_DOMAIN, true, true},
};
// An index into InvalidReasons, where the reason code is the position: inserting or moving an
// entry changes the meaning of the codes after it, and this constant has to follow.
constexpr std::int32_t OtherReason = 4;

// With the 13 entries, code 1 gives the division by zero, while -1 and 13 both fall outside the
// table and give entry 4.
const InvalidReason& invalidReason(std::int32_t kind) {
  const bool known = kind >= 0 && kind < static_cast<std::int32_t>(std::size(InvalidReasons));
  return InvalidReasons[known ? kind : OtherReason];
}

// An empty name counts as missing, just like a null one.
const char* nameOr(const char* name, const char* fallback) {
  return name != nullptr && *name != '\0' ? name : fallback;
}

// The text cut before its last ".\n", else before its last "\n", else whole.
std::string sorvoText(const char* message) {
  std::string text = message != nullptr ? message : "";
  // "No memory.\nmore" becomes "No memory", without the full stop. "a\nb\n" has no ".\n", so it is
  // cut at its last line break and becomes "a\nb".
  std::size_t cut = text.rfind(".\n");
  if (cut == std::string::npos) cut = text.rfind('\n');
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

// The collection's name or "?".
const char* nameOf(const KivDiscreteDataCollectionI* collection) {
  // Accepts a null collection, so the callers pass what the exception holds without testing it.
  return nameOr(collection != nullptr ? collection->getName() : nullptr, "?");
}

// A duplicate key or tuple: the collection, then the offending tuple.
void reportDuplicate(KivQelErrorHandlerI& h, KivQelKeyId key, const KivTupleCollection::DuplicatedException& e,
                     const KivQelLocationI* at, bool warning) {
  // The collection serves twice: printed as the first argument, and as the schema by which the
  // cells of the second are read.
  Report(h, key).object(e.getCollection()).tuple(e.getCollection(), e.getCells()).send(at, warning);
}

// A column's reference missing from its referenced collection: the column's name, the referenced
// collection, the value.
template <class Exception>
void reportColumnReference(KivQelErrorHandlerI& h, const Exception& e, const KivQelObject& value,
                           const KivQelLocationI* at, bool warning) {
  // The printed value comes from the caller as a ready item, because its type differs from one
  // kind of column to the next.
  Report(h, KivQelKeyId::INTERFACE_056_MODEL_UNKNOWN_REFERENCE)
      .text(nameOf(e.getColumn()))
      .object(e.getReferencedCollection())
      .item(value)
      .send(at, warning);
}

}  // namespace

// Never returns null: an absent object, property or pointer ends in KivQelUnknownLocation. Callers
// rely on this and call isUnknown or orIfUnknown on the result without a test.
const KivQelLocationI* KivQelGetLocation(const KivExtractableI* object) {
  if (object == nullptr || !object->hasProperty(LocationProperty)) return &KivQelUnknownLocation;
  const auto* location = static_cast<const KivQelLocationI*>(object->getAnyPropertyValue(LocationProperty));
  return location != nullptr ? location : &KivQelUnknownLocation;
}

// Never returns null; an absent algorithm, an absent mark and an unknown mark all give "QEL". The
// text "CP" is more than a label: the bridge in the error handler compares with it to decide
// whether a refusal already names its objects, so changing it here changes which objects get
// reported.
const char* KivQelErrorReports::AlgorithmName(const KivAlgorithmI* algorithm) {
  if (algorithm == nullptr || !algorithm->hasProperty(AlgorithmMarkProperty)) return "QEL";
  switch (algorithm->getIntProperty(AlgorithmMarkProperty)) {
    case 1:
      return "SORVO(default)";
    case 2:
      return "SORVO";
    case 3:
      return "CP";
    default:
      return "QEL";
  }
}

void KivQelErrorReports::reportCannotExtract(KivQelErrorHandlerI& handler, const KivExtractableI* object,
                                             const char* algorithmName, bool warning) {
  // Null is let through so that callers can pass an optional object as it is.
  // repeatsNotExtractable also records the object and expects the count of reports to grow by one,
  // so a report has to follow at once when it answers false. With 4 reports so far it stores 5:
  // the same object asked about again at 5 is dropped, but at 6, after some other report, it is
  // reported again.
  if (object == nullptr || handler.repeatsNotExtractable(object)) return;
  Report(handler, KivQelKeyId::GENERATE_103_LOADER_CANNOT_EXTRACT)
      .text(nameOr(algorithmName, "QEL"))
      .object(object)
      .send(KivQelGetLocation(object), warning);
}

namespace {

using Handler = KivQelErrorHandlerI;
using At = const KivQelLocationI*;

// Each object is reported once, at its own location.
void reportCannotExtractList(Handler& h, const KivAlgorithm::CannotExtractException& x, At, bool warning) {
  // The handler's own check catches immediate repeats alone. For a list A, B, A it would let the
  // second A through, since B was reported in between.
  std::set<const KivExtractableI*> seen;
  const char* algorithm = KivQelErrorReports::AlgorithmName(x.getAlgorithm());
  const KivExtractableArray& list = x.getExtractables();
  for (KivInt i = 0; !list.isEmpty() && i < list.getSize(); ++i) {
    const KivExtractableI* object = list[i].getImpl();
    // A null entry needs no test here, because reportCannotExtract ignores it.
    if (seen.insert(object).second) KivQelErrorReports::reportCannotExtract(h, object, algorithm, warning);
  }
}

// Refused changes are not reported.
void reportRefusedChange(Handler&, const KivAlgorithm::CannotChangeException&, At, bool) {}

// Sends up to two reports: the map with the offending key at the given place, then the expression
// that was reading the map, at that expression's own location.
void reportMapOutOfBound(Handler& h, const KivMapOutOfBoundException& x, At at, bool warning) {
  const KivAbstractMapI* map = x.getMap();
  Report(h, KivQelKeyId::GENERATE_102_LOADER_MAP_OUT_OF_BOUND)
      .text(nameOr(map != nullptr ? map->getName() : nullptr, "Unnamed"))
      .item(x.getKey())
      .send(at, warning);
  if (x.getContext() != nullptr) KivQelErrorReports::reportCannotExtract(h, x.getContext(), "QEL", warning);
}

// Code 5 takes a path of its own; the other codes are looked up in InvalidReasons. Code 1 with the
// values 7 and 0, for instance, sends the division by zero with both values at the expression's
// location and then reports the expression as not extractable.
void reportInvalidExpression(Handler& h, const KivInvalidExpression& x, At at, bool warning) {
  // Handled before the table because this message starts with a name, not with a value.
  if (x.getKind() == 5) {
    // An index the evaluator found without item.
    const KivExtractableI* source = x.getSource();
    Report(h, KivQelKeyId::GENERATE_107_LOADER_INVALID_EXPRESSION_INVALID_INDEX)
        .text(nameOr(source != nullptr ? source->getName() : nullptr, "Unnamed"))
        .item(x.getValue1())
        .send(at != nullptr ? at : KivQelGetLocation(source), warning);
    // Ends here without a "cannot extract" report for the source.
    return;
  }
  const InvalidReason& reason = invalidReason(x.getKind());
  // Stays null for reasons that do not name the expression. That one choice drives the rest: the
  // report goes to the unknown location, and the closing reportCannotExtract does nothing.
  KivExtractableI* source = reason.withExpression ? x.getSource() : nullptr;
  // An aggregate left without value by a failure its evaluation reported already is that failure.
  if (!reason.withExpression && h.hasReportedAggregateFailure(x.getSource())) return;
  // The first value is an argument for every reason, the second where the table says so; code 11
  // thus sends one value and code 0 two.
  Report report(h, reason.key);
  report.item(x.getValue1());
  if (reason.secondValue) report.item(x.getValue2());
  // At the expression, or where the work was when it has no location; no location without it.
  report.send(source != nullptr ? KivQelGetLocation(source)->orIfUnknown(at) : &KivQelUnknownLocation, warning);
  KivQelErrorReports::reportCannotExtract(h, source, "QEL", warning);
}

// The CP solver's reports: at the locations of the exception's own objects where it has them.
const KivQelLocationI* locationOf(const KivExtractableI* object, At at) {
  // The object's own location wins over the place passed in, which serves when the object is null
  // or has no known location.
  return object != nullptr ? KivQelGetLocation(object)->orIfUnknown(at) : at;
}

void reportCPPresolve(Handler& h, const KivCP::PresolveException& x, At at, bool warning) {
  // One report for each message of the solver, each at the location of its own object. An
  // exception without messages sends nothing, and one with many can reach the handler's limit by
  // itself.
  for (KivCP::PresolveException::MessageIterator it(x); it.ok(); ++it)
    Report(h, KivQelKeyId::ENGINE_007_CP_PRESOLVE).text(it.getText()).send(locationOf(it.getObject(), at), warning);
}

void reportTransitionDistanceTuple(Handler& h, const KivTransitionDistanceTupleException& x, At at, bool warning) {
  Report report(h, KivQelKeyId::GENERATE_137_LOADER_CANNOT_EXTRACT_NEGATIVE_TRANSITION);
  const KivExtractableArray& list = x.getExtractables();
  // The first object of the list alone is shown. When it is missing the "?" takes its place, so
  // that the three numbers below remain the second to fourth arguments.
  if (!list.isEmpty() && list.getSize() > 0 && list[0].getImpl() != nullptr) {
    report.item(KivQelObject(list[0].getImpl()));
  } else {
    report.text("?");
  }
  report.number(x.getValue(0)).number(x.getValue(1)).number(x.getValue(2)).send(at, warning);
}

void reportCPModelInconsistent(Handler& h, const KivCP::ModelInconsistent& x, At at, bool warning) {
  Report report(h, KivQelKeyId::ENGINE_004_CP_MODEL_INCONSISTENT);
  // The message takes a single argument: the reason's text when there is one, else the printed
  // object. Adding both would shift the pattern.
  if (x.getReason() != nullptr) {
    report.text(x.getReason());
  } else {
    report.object(x.getObject());
  }
  report.send(locationOf(x.getObject(), at), warning);
}

void reportStateFunctionTriangularInequality(Handler& h, const KivCP::StateFunctionNoTriangularInequality& x, At at,
                                             bool warning) {
  // The object comes first, then its three values in index order 0, 1, 2.
  Report(h, KivQelKeyId::ENGINE_005_CP_STATEFUNCTION_NOTRIANGULARINEQUALITY)
      .object(x.getObject())
      .number(x.getValue(0))
      .number(x.getValue(1))
      .number(x.getValue(2))
      .send(at, warning);
}

// The solver's refusal carries the constraint's text, not the constraint.
void reportMetaConstraintNotAllowed(Handler& h, const KivCP::MetaConstraintNotAllowed& x, At at, bool warning) {
  // This leaves no object to take a location from, so the place passed in is used as it is.
  Report(h, KivQelKeyId::ENGINE_006_CP_METACONSTRAINT_NOTALLOWED).text(x.getMessage()).send(at, warning);
}

void reportMapsDimension(Handler& h, const KivMapsDimensionException& x, At at, bool warning) {
  // Arguments go in pairs, each name directly followed by its own size.
  Report(h, KivQelKeyId::GENERATE_136_LOADER_MAPS_SIZES_MISMATCH)
      .text(x.getFirstName())
      .number(x.getFirstSize())
      .text(x.getSecondName())
      .number(x.getSecondSize())
      .send(at, warning);
}

// One solver exception becomes two reports under the same key: the shortened text, then a line
// such as "SORVO status = 3". Both count towards the handler's limit, and if the first one reaches
// it and the handler throws, the status line is not sent.
void reportSorvo(Handler& h, const KivSorvo::Exception& x, At at, bool warning) {
  Report(h, KivQelKeyId::ENGINE_002_SORVO_EXCEPTION).text(sorvoText(x.getMessage()).c_str()).send(at, warning);
  const std::string status = "SORVO status = " + std::to_string(x.getStatus());
  Report(h, KivQelKeyId::ENGINE_002_SORVO_EXCEPTION).text(status.c_str()).send(at, warning);
}

// The scope is named first and the generator's own message follows, the reverse of the map and
// expression reports, which name their object last.
void reportGenerator(Handler& h, const KivGenerator::Exception& x, At at, bool warning) {
  KivQelErrorReports::reportCannotExtract(h, x.getScope(), "QEL", warning);
  Report(h, KivQelKeyId::GENERATE_104_LOADER_CANNOT_EXTRACT_ALGORITHM)
      .text("QEL")
      .text(x.getMessage())
      .send(at, warning);
}

void reportElementNotFound(Handler& h, const KivCollectionElementNotFoundException& x, At at, bool warning) {
  // The operator's name comes before the element here, while reportNextElementNotFound passes the
  // element first. The two messages take their arguments in different orders, so the calls cannot
  // be copied from one to the other.
  Report(h, KivQelKeyId::GENERATE_121_LOADER_COLLECTION_ELEMENT_NOT_FOUND)
      .text(x.getOperatorName().c_str())
      .item(KivQelObject(x.getElement()))
      .send(at, warning);
}

void reportNextElementNotFound(Handler& h, const KivOperatorNextElementNotFoundException& x, At at, bool warning) {
  Report(h, KivQelKeyId::GENERATE_122_LOADER_COLLECTION_NEXT_ELEMENT_NOT_FOUND)
      .item(KivQelObject(x.getElement()))
      .text(x.getOperatorName().c_str())
      .send(at, warning);
}

void reportOrdValueNotFound(Handler& h, const KivOrdValueNotFoundException& x, At at, bool warning) {
  Report(h, KivQelKeyId::GENERATE_119_LOADER_ORD_VALUE_NOT_FOUND).item(ordValue(x)).send(at, warning);
}

// The exception is not read: its class alone decides the message, which gets no arguments.
void reportEncryptedModel(Handler& h, const KivEncryptedModelException&, At at, bool warning) {
  Report(h, KivQelKeyId::MODEL_ENCRYPTED).send(at, warning);
}

void reportIndexOutOfBounds(Handler& h, const KivIndexOutOfBoundsException& x, At at, bool warning) {
  // The collection is known by name alone here, so "?" stands in for a missing one, and the whole
  // index is printed as a single item.
  Report(h, KivQelKeyId::GENERATE_139_LOADER_INDEX_OUT_OF_BOUNDS)
      .text(nameOr(x.getCollectionName(), "?"))
      .item(KivQelObject(x.getFullIndex()))
      .send(at, warning);
}

// Integer overflow of an expression or of an evaluation.
template <class Exception>
void reportOverflow(Handler& h, const Exception&, At at, bool warning) {
  // Serves two exception classes through one template. Nothing is read from the exception, so both
  // give the same message.
  Report(h, KivQelKeyId::MODEL_OVERFLOW).text("").send(at, warning);
}

void reportAggregateFilter(Handler& h, const KivAdvModelEvaluator::AggregateFilter& x, At at, bool warning) {
  Report(h, KivQelKeyId::GENERATE_033_CHECKER_AGGREGATE_IN_FILTER).object(x.getFilter()).send(at, warning);
}

void reportTupleNotFound(Handler& h, const KivAdvModelEvaluator::NotFoundTuple& x, At at, bool warning) {
  KivDiscreteDataCollectionI* collection = x.getCollection();
  // Cells can be printed against a tuple collection alone. For any other kind of collection, or
  // none, the pointer stays null and the builder's tuple writes "?"; the type test is what makes
  // the cast valid.
  auto* tuples = collection != nullptr && collection->isType(KivTupleCollectionI::GetTypeInfo())
                     ? static_cast<KivTupleCollectionI*>(collection)
                     : nullptr;
  Report(h, KivQelKeyId::GENERATE_105_LOADER_TUPLE_NOT_FOUND)
      .text(nameOf(collection))
      .tuple(tuples, x.getCells())
      .send(at, warning);
}

void reportForbiddenSlicing(Handler& h, const KivTupleSetI::QEL3213& x, At at, bool warning) {
  // The set appears twice, once by its name and once printed as an object.
  Report(h, KivQelKeyId::MODEL_FORBIDDEN_SLICING)
      .text(nameOf(x.getTupleSet()))
      .object(x.getTupleSet())
      .send(at, warning);
}

void reportDExprSubstitution(Handler& h, const KivMismatchDExprSubstitution& x, At at, bool warning) {
  Report(h, KivQelKeyId::MODEL_DEXPR_SUBSTITUTION).object(x.getTemplate()).send(at, warning);
}

void reportCollectedMapOutOfBound(Handler& h, const KivNumCollectedMapOutOfBoundException& x, At at, bool warning) {
  // Shares its key with reportMapOutOfBound, but prints the map itself where that one passes a
  // name, with "Unnamed" as its substitute.
  Report(h, KivQelKeyId::GENERATE_102_LOADER_MAP_OUT_OF_BOUND).object(x.getMap()).item(x.getKey()).send(at, warning);
  if (x.getContext() != nullptr) KivQelErrorReports::reportCannotExtract(h, x.getContext(), "QEL", warning);
}

// An unbound sub-expression of a collected map: the sub-expression, then where it was met.
template <class Exception>
void reportCollectedMapUnbound(Handler& h, const Exception& x, At at, bool warning) {
  // Works for each exception class that offers getSubExpression and getContext; the table uses it
  // for the numeric and the extractable collected maps.
  Report(h, KivQelKeyId::GENERATE_138_LOADER_MAPS_UNBOUNDEXCEPTION)
      .object(x.getSubExpression())
      .object(x.getContext())
      .send(at, warning);
}

void reportCollectedMapSizes(Handler& h, const KivNumCollectedMapMismatchSizeException& x, At at, bool warning) {
  // Each map is followed by its own size, so the two pairs must stay together when arguments
  // change.
  Report(h, KivQelKeyId::GENERATE_135_LOADER_COLLECTEDMAP_SIZE_MISMATCH)
      .object(x.getMap())
      .number(x.getFirstSize())
      .object(x.getOtherMap())
      .number(x.getSecondSize())
      .send(at, warning);
}

// The collected map and the index range it is read over (none for the collected maps without one).
void reportCollectedMapRange(Handler& h, const KivNumCollectedMapRangeException& x, At at, bool warning) {
  KivNumCollectedMapI* map = x.getMap();
  // A missing map and a map without a range both end in a null range, which is printed as an empty
  // item to keep the second argument in place.
  KivExtractableI* range = map != nullptr ? map->getIndexRange() : nullptr;
  Report(h, KivQelKeyId::MODEL_COLLECTEDMAP_RANGE)
      .object(map)
      .item(range != nullptr ? KivQelObject(range) : KivQelObject())
      .send(at, warning);
}

void reportParsingNumber(Handler& h, const KivParsingNumberMismatch& x, At at, bool warning) {
  // Kind 0 is an integer and kind 1 a float; every other kind, including one added later, is
  // reported as an overflow.
  const KivQelKeyId key = x.getKind() == 0   ? KivQelKeyId::GENERATE_113_LOADER_PARSING_INT
                          : x.getKind() == 1 ? KivQelKeyId::GENERATE_114_LOADER_PARSING_FLOAT
                                             : KivQelKeyId::GENERATE_134_LOADER_PARSING_OVERFLOW;
  Report(h, key).text(x.getText()).send(at, warning);
}

void reportImmutableCollection(Handler& h, const KivDataCollection::ImmutableException& x, At at, bool warning) {
  Report(h, KivQelKeyId::INTERFACE_059_MODEL_IMMUTABLE_COLLECTION).object(x.getCollection()).send(at, warning);
}

void reportDuplicatedKey(Handler& h, const KivTupleCollection::DuplicatedKey& x, At at, bool warning) {
  // Differs from reportDuplicatedTuple in the key alone. The two classes are kept apart so that
  // each has its own table row.
  reportDuplicate(h, KivQelKeyId::INTERFACE_055_MODEL_DUPLICATE_KEY, x, at, warning);
}

void reportDuplicatedTuple(Handler& h, const KivTupleCollection::DuplicatedTuple& x, At at, bool warning) {
  reportDuplicate(h, KivQelKeyId::INTERFACE_058_MODEL_DUPLICATE_TUPLE, x, at, warning);
}

// The cells name a tuple of the referenced collection.
void reportTupleReference(Handler& h, const KivTupleCollection::UnknownReference& x, At at, bool warning) {
  KivTupleCollectionI* referenced = x.getReferencedCollection();
  // The cells are read by the schema of the referenced collection. When that is null, the schema
  // of the referring collection is used, and with neither one the tuple prints as "?".
  Report(h, KivQelKeyId::INTERFACE_056_MODEL_UNKNOWN_REFERENCE)
      .text(nameOf(x.getCollection()))
      .object(referenced)
      .tuple(referenced != nullptr ? referenced : x.getCollection(), x.getCells())
      .send(at, warning);
}

// A column's reference by its value; columns of objects reference symbols.
template <class Column>
void reportColumnUnknown(Handler& h, const typename Column::UnknownReference& x, At at, bool warning) {
  // The choice has to be made at compile time: the cast to a symbol pointer does not compile for
  // integer or floating-point values, so that branch must vanish for the other two column classes.
  if constexpr (std::is_same_v<Column, KivAnyDataColumnI>) {
    reportColumnReference(h, x, KivQelObject(static_cast<KivSymbolI*>(x.getValue())), at, warning);
  } else {
    reportColumnReference(h, x, KivQelObject(x.getValue()), at, warning);
  }
}

void reportUnbound(Handler& h, const KivModelEvaluator::Unbound& x, At at, bool warning) {
  // Reports the unbound expression as the message's argument, at the place passed in; no "cannot
  // extract" report follows.
  Report(h, KivQelKeyId::GENERATE_117_LOADER_UNBOUND).object(x.getExpression()).send(at, warning);
}

// Cell errors of the spreadsheet connector: the cell's column and row on the sheet.
void reportExcelBadType(Handler& h, const KivExcelBadFormatException& x, At at, bool warning) {
  // The column goes before the row in this report and in the two after it.
  Report(h, KivQelKeyId::GENERATE_125_LOADER_EXCEL_BAD_TYPE)
      .number(x.getColumn())
      .number(x.getRow())
      .text(x.getExpectedTypeName())
      .send(at, warning);
}

void reportExcelCellError(Handler& h, const KivExcelCellErrorException& x, At at, bool warning) {
  Report(h, KivQelKeyId::GENERATE_126_LOADER_EXCEL_CELL_WITH_ERROR)
      .number(x.getColumn())
      .number(x.getRow())
      .send(at, warning);
}

void reportExcelMemory(Handler& h, const KivExcelNotEnoughMemoryException& x, At at, bool warning) {
  Report(h, KivQelKeyId::GENERATE_129_LOADER_EXCEL_NOT_ENOUGH_MEMORY)
      .number(x.getColumn())
      .number(x.getRow())
      .send(at, warning);
}

using Row = KivQelExceptionReports::Row;
// Ties an exception class to the function that reports it, at compile time. The second parameter
// is named Report as well and hides the builder class within this declaration.
template <class Exception, auto Report>
constexpr Row row = KivQelExceptionReports::row<Exception, Report>();

// One row a reported class. A class without a row of its own takes the first row of a class it
// derives from, so a class stands before the classes it derives from.
const Row Rows[] = {
    row<KivCP::PresolveException, reportCPPresolve>,
    row<KivTransitionDistanceTupleException, reportTransitionDistanceTuple>,
    row<KivAlgorithm::CannotExtractException, reportCannotExtractList>,
    row<KivAlgorithm::CannotChangeException, reportRefusedChange>,
    row<KivMapOutOfBoundException, reportMapOutOfBound>,
    row<KivInvalidExpression, reportInvalidExpression>,
    row<KivMapsDimensionException, reportMapsDimension>,
    row<KivSorvo::Exception, reportSorvo>,
    row<KivCP::ModelInconsistent, reportCPModelInconsistent>,
    row<KivCP::StateFunctionNoTriangularInequality, reportStateFunctionTriangularInequality>,
    row<KivCP::MetaConstraintNotAllowed, reportMetaConstraintNotAllowed>,
    row<KivGenerator::Exception, reportGenerator>,
    row<KivCollectionElementNotFoundException, reportElementNotFound>,
    row<KivOperatorNextElementNotFoundException, reportNextElementNotFound>,
    row<KivOrdValueNotFoundException, reportOrdValueNotFound>,
    row<KivEncryptedModelException, reportEncryptedModel>,
    row<KivIndexOutOfBoundsException, reportIndexOutOfBounds>,
    row<KivIntExpr::KivOverflowOccurred, reportOverflow<KivIntExpr::KivOverflowOccurred>>,
    row<KivAdvModelEvaluator::Overflow, reportOverflow<KivAdvModelEvaluator::Overflow>>,
    row<KivAdvModelEvaluator::AggregateFilter, reportAggregateFilter>,
    row<KivAdvModelEvaluator::NotFoundTuple, reportTupleNotFound>,
    row<KivTupleSetI::QEL3213, reportForbiddenSlicing>,
    row<KivMismatchDExprSubstitution, reportDExprSubstitution>,
    row<KivNumCollectedMapOutOfBoundException, reportCollectedMapOutOfBound>,
    row<KivNumCollectedMapUnboundException, reportCollectedMapUnbound<KivNumCollectedMapUnboundException>>,
    row<KivExtractableCollectedMapUnboundException,
        reportCollectedMapUnbound<KivExtractableCollectedMapUnboundException>>,
    row<KivNumCollectedMapMismatchSizeException, reportCollectedMapSizes>,
    row<KivNumCollectedMapRangeException, reportCollectedMapRange>,
    row<KivParsingNumberMismatch, reportParsingNumber>,
    row<KivDataCollection::ImmutableException, reportImmutableCollection>,
    row<KivTupleCollection::DuplicatedKey, reportDuplicatedKey>,
    row<KivTupleCollection::DuplicatedTuple, reportDuplicatedTuple>,
    row<KivTupleCollection::UnknownReference, reportTupleReference>,
    row<KivIntDataColumnI::UnknownReference, reportColumnUnknown<KivIntDataColumnI>>,
    row<KivNumDataColumnI::UnknownReference, reportColumnUnknown<KivNumDataColumnI>>,
    row<KivAnyDataColumnI::UnknownReference, reportColumnUnknown<KivAnyDataColumnI>>,
    row<KivModelEvaluator::Unbound, reportUnbound>,
    row<KivExcelBadFormatException, reportExcelBadType>,
    row<KivExcelCellErrorException, reportExcelCellError>,
    row<KivExcelNotEnoughMemoryException, reportExcelMemory>,
};

}  // namespace

// The span refers to a constant table with static storage, so it stays valid for the whole run.
std::span<const KivQelExceptionReports::Row> KivQelExceptionReports::rows() { return Rows; }

const KivQelExceptionReports::Row* KivQelExceptionReports::find(const KivQuietException& exception) {
  // Gives the class that was actually thrown, not the base class of the parameter.
  const std::type_info& type = typeid(exception);
  // The exact class is looked for first, so a class with a row of its own gets that row even when
  // a row for one of its bases stands earlier.
  for (const Row& r : Rows)
    if (*r.type == type) return &r;
  // Reached by classes without their own row. The first match wins here, so a base class placed
  // before a derived one would take the exceptions meant for the more specific report.
  for (const Row& r : Rows)
    if (r.matches(exception)) return &r;
  return nullptr;
}

// The severity in warning is handed on unchanged to the row's function. An exception thrown by the
// handler while reporting is not caught here and reaches the caller.
bool KivQelErrorReports::report(KivQelErrorHandlerI& h, const KivQuietException& exception, const KivQelLocationI* at,
                                bool warning) {
  const KivQelExceptionReports::Row* r = KivQelExceptionReports::find(exception);
  // False means that the class has no row and nothing was sent, so the caller still has the
  // exception to deal with.
  if (r == nullptr) return false;
  r->report(h, exception, at, warning);
  // True means taken care of, not necessarily printed: a refused change, a repeated object or an
  // aggregate failure reported earlier also ends here without a new message.
  return true;
}
