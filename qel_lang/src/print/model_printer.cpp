/*
 * Writes models, objectives, definitions, sources and model elements as text in the style of the
 * modelling language. The top-level routines take the printer and an untyped object; the
 * registration function at the end ties each one to a runtime type index, and nested objects go
 * back through the printer's dispatch. Definition routines read what the analysis recorded, while
 * element routines read actual data through handles. The whole-model routine joins both:
 * definition and data sources first, then, for a generated model, objective, constraints and
 * elements. The routines share the printer's output stream and its operator context, and keep no
 * state between calls.
 */
#include "model_printer.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "kiv/collection_handles.h"
#include "kiv/conversion.h"
#include "kiv/data_collection.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/ranges.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kiv/tuple_schema.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/printer.h"
#include "kivqel/private/element_definition.h"
#include "kivqel/settings.h"

namespace {

using Printer = KivQelPrinterI;
using Object = KivRttiEnvObjectI;

// Unit name passed to the KivQelInternal exceptions raised here, next to a number that differs for
// each throw.
constexpr const char* modelPrinterUnit = "kivqelprinter";

// The cast is not checked at run time. T must be the type under which the calling routine is
// registered, or a base of it; any other choice is undefined behaviour.
template <class T>
const T& modelPrinterAs(const Object* object) {
  return *static_cast<const T*>(object);
}

// A line end: a new line and a flush.
std::ostream& endLine(std::ostream& os) { return os << std::endl; }

// ---- models and objectives -------------------------------------------------------------------------

void printModel(Printer* p, const Object* object) {
  const auto& model = modelPrinterAs<KivModelI>(object);
  std::ostream& os = p->out();
  const char* name = model.getName();
  // The header and the closing brace both depend on the name, so an unnamed model prints as a bare
  // list of members, each ended by ';'.
  if (name != nullptr) endLine(os << "model " << name << " {");
  for (const KivExtractableList::Node* node = model.getMembers().getFirst(); node != nullptr; node = node->next) {
    // The context is cleared on both sides of the dispatch, so a member starts without an
    // enclosing operator and leaves none behind for the next member or the caller.
    p->setContext(KivQelPrinterI::NoOperator);
    p->dispatch(node->member);
    p->setContext(KivQelPrinterI::NoOperator);
    endLine(os << ';');
  }
  if (name != nullptr) endLine(os << '}');
}

void printObjective(Printer* p, const Object* object) {
  const auto& objective = modelPrinterAs<KivObjectiveI>(object);
  std::ostream& os = p->out();
  // Sense 1 means minimize; every other value prints as maximize.
  os << (objective.getSense() == 1 ? "minimize " : "maximize ");
  // Without criteria there is a single expression, and the line is left open: printModel then adds
  // ';' and the line end, and printQelModel adds only the line end.
  if (objective.getCriteria() == nullptr) {
    p->dispatch(objective.getExpr());
    return;
  }
  const KivInt count = objective.getNumberOfCriteria();
  endLine(os << "nulti crit [" << count << "] {");
  for (KivInt i = 0; i < count; ++i) {
    os << "  ";
    p->dispatch(objective.getCriterion(i));
    endLine(os);
  }
  endLine(os << '}');
}

// The variables are listed inside a block comment, one per line, so they do not read as statements
// of the model.
void printConversion(Printer* p, const Object* object) {
  std::ostream& os = p->out();
  endLine(os << "/* relaxed integer decision variables:");
  const KivExtractableArray vars = modelPrinterAs<KivConversionI>(object).getVars();
  for (KivInt i = 0; i < vars.getSize(); ++i) {
    p->dispatch(vars[i].getImpl());
    endLine(os << ' ');
  }
  endLine(os << "*/");
}

// ---- model definitions and sources ---------------------------------------------------------------

void printHeaderLines(std::ostream& os, KivQelModelDefinitionI& definition) {
  // Three outcomes: 1 is a simple objective, any other nonzero value is an objective of another
  // form, and 0 writes no line at all. The linearity line below is written in every case.
  const std::int32_t objective = definition.getObjectiveKind();
  if (objective == 1) {
    endLine(os << "// has simple objective");
  } else if (objective != 0) {
    endLine(os << "// has objective");
  }
  endLine(os << (definition.getNonLinearity() != 0 ? "// is not linear" : "// is linear"));
}

void printDefinitions(Printer* p, KivQelModelDefinitionI& definition) {
  // The iterator made by the definition is owned here and freed on return, also when a dispatch
  // throws. ok() is tested before the first current(), so a definition without elements prints
  // nothing.
  std::unique_ptr<KivQelElementDefinitionIteratorI> it(definition.makeElementDefinitionIterator());
  for (; it->ok(); it->next()) p->dispatch(it->current());
}

void printModelDefinition(Printer* p, const Object* object) {
  // Print routines receive a const object, but the shared helpers take the definition by non-const
  // reference, hence the const_cast.
  auto& definition = const_cast<KivQelModelDefinitionI&>(modelPrinterAs<KivQelModelDefinitionI>(object));
  std::ostream& os = p->out();
  endLine(os << "// MODEL DEFINITION");
  if (definition.hasMain() != 0) endLine(os << "// has main");
  printHeaderLines(os, definition);
  p->dispatch(definition.getModelSource());
  printDefinitions(p, definition);
}

void printTemplateDefinition(Printer* p, const Object* object) {
  auto& definition = const_cast<KivQelTemplateDefinitionI&>(modelPrinterAs<KivQelTemplateDefinitionI>(object));
  std::ostream& os = p->out();
  endLine(os << "// TEMPLATE DEFINITION " << definition.getTemplateName());
  printHeaderLines(os, definition);
  printDefinitions(p, definition);
}

void printModelSource(Printer* p, const Object* object) {
  endLine(p->out() << "// MODEL SOURCE " << modelPrinterAs<KivQelModelSourceI>(object).getName());
}

void printDataSource(Printer* p, const Object* object) {
  const auto& source = modelPrinterAs<KivQelDataSourceI>(object);
  std::ostream& os = p->out();
  os << "// DATA SOURCE \"";
  const char* name = source.getName();
  // An unnamed source still gets text between the quotes: the printer makes a label from the
  // object's address argument.
  if (name != nullptr) {
    KivQelPrintName(os, name);
  } else {
    p->printAnonymous(&source);
  }
  endLine(os << '"');
}

// ---- element definitions -------------------------------------------------------------------------

void printDefinitionType(std::ostream& os, const KivQelElementDefinitionI* d) {
  // Writes the type text of a definition, without its name. The pointer is used at once and so
  // must not be null, unlike in printDefinitionName. The decision expression test comes first, so
  // a definition that answers yes to both questions prints as "dexpr".
  if (d->isDecisionExpression()) {
    os << "dexpr ";
  } else if (d->isDecisionVariable()) {
    os << "dvar ";
  }
  // Kind 10 is a tuple schema and prints its own name, kind 9 is a tuple and prints the name of
  // its schema, and kind 6 is a set and recurses into its item. The remaining kinds have a fixed
  // name.
  switch (d->getKind()) {
    case 10:
      os << (d->getName() != nullptr ? d->getName() : "?");
      break;
    case 9: {
      const KivQelElementDefinitionI* schema = static_cast<const KivQelTupleDefinitionI*>(d)->getSchemaDefinition();
      os << (schema != nullptr && schema->getName() != nullptr ? schema->getName() : "?");
      break;
    }
    case 6: {
      const auto* set = static_cast<const KivQelSetDefinitionI*>(d);
      constexpr const char* orders[] = {"ordered ", "sorted ", "reversed "};
      const std::int32_t order = set->getModifier();
      // The modifier indexes the table only when it is 0, 1 or 2; other values fall back to
      // "ordered ". A set with modifier 1 whose items are tuples of a schema named Edge gives
      // "sorted {Edge}".
      os << (order >= 0 && order <= 2 ? orders[order] : "ordered ") << '{';
      printDefinitionType(os, set->getItemDefinition());
      os << '}';
      break;
    }
    default:
      os << KivQelElementDefinitionI::getKindName(d->getKind());
  }
}

void printDefinitionName(std::ostream& os, const KivQelElementDefinitionI* d) {
  if (d == nullptr) {
    os << '?';
    return;
  }
  const char* name = d->getName();
  // An unnamed range (kind 8) with at least one recorded bound is written by its bounds instead of
  // "?". Lower text 1 and an upper definition named n give "1..n"; if only the upper text 5 is
  // recorded, the result is "?..5".
  if (name == nullptr && d->getKind() == 8) {
    const auto* range = static_cast<const KivQelRangeDefinitionI*>(d);
    if (range->hasLowerText() || range->hasLowerDefinition() || range->hasUpperText() || range->hasUpperDefinition()) {
      // Bound text takes precedence over a bound definition. With neither, the null passed down
      // prints as "?".
      if (range->hasLowerText()) {
        os << range->getLowerText();
      } else {
        printDefinitionName(os, range->hasLowerDefinition() ? range->getLowerDefinition() : nullptr);
      }
      os << "..";
      if (range->hasUpperText()) {
        os << range->getUpperText();
      } else {
        printDefinitionName(os, range->hasUpperDefinition() ? range->getUpperDefinition() : nullptr);
      }
      return;
    }
  }
  os << (name != nullptr ? name : "?");
}

// " with " and the component definitions of a tuple item, for arrays and sets.
template <class Holder>
void printWith(std::ostream& os, const Holder& holder, const KivQelElementDefinitionI* item) {
  // The checks all come before " with " is written, so an item that is not a tuple, or a holder
  // without a with table, adds no text. The schema must be of kind 10 for the cast to a column
  // list to be valid.
  if (item == nullptr || item->getKind() != 9 || !holder.hasWithTable()) return;
  const KivQelElementDefinitionI* schema = static_cast<const KivQelTupleDefinitionI*>(item)->getSchemaDefinition();
  if (schema == nullptr || schema->getKind() != 10) return;
  const auto* columns = static_cast<const KivQelTupleSchemaDefinitionI*>(schema);
  os << " with ";
  bool first = true;
  for (KivInt i = 0; i < columns->getColumnCount(); ++i) {
    const KivQelElementDefinitionI* column = columns->getColumnDefinition(i);
    // Columns without a with definition are skipped, so the separator depends on the flag and not
    // on the index. For columns a, b and c where only b and c have one, the list starts at b with
    // no leading comma.
    if (!holder.hasWithDefinition(column)) continue;
    if (!first) os << ", ";
    first = false;
    os << column->getName() << " in ";
    printDefinitionName(os, holder.getWithDefinition(column));
  }
}

// The iterations of a constraint or decision expression: for each, its name, ":", the type of its
// definition and, when it has an index definition, " in " and that definition's name; separated by
// ", ". A missing definition raises KivWrongUsage with the given texts.
void printIterations(std::ostream& os, const KivQelIterations& iterations, const char* noType,
                     const char* noCollection) {
  // The names array sets the length, and null names mean no iterations. The other two arrays run
  // parallel to it by index. When an exception is raised partway, the text written so far stays in
  // the stream.
  const KivInt n = iterations.names != nullptr ? iterations.names->getCount() : 0;
  for (KivInt i = 0; i < n; ++i) {
    if (i > 0) os << ", ";
    const char* name = (*iterations.names)[i];
    os << (name != nullptr ? name : "?") << ':';
    if (iterations.definitions == nullptr || i >= iterations.definitions->getCount() ||
        (*iterations.definitions)[i] == nullptr)
      throw KivWrongUsage(noType);
    printDefinitionType(os, (*iterations.definitions)[i]);
    // An index definition array that is absent or too short raises, but a null entry inside it is
    // accepted: that iteration has a type and no collection, so " in " is left out.
    if (iterations.indexDefinitions == nullptr || i >= iterations.indexDefinitions->getCount())
      throw KivWrongUsage(noCollection);
    if (const KivQelElementDefinitionI* collection = (*iterations.indexDefinitions)[i]) {
      os << " in ";
      printDefinitionName(os, collection);
    }
  }
}

// Callers ask this first so that an empty list does not leave an empty comment block in the
// output.
bool hasIterations(const KivQelIterations& iterations) {
  return iterations.names != nullptr && iterations.names->getCount() > 0;
}

// What the analysis of the model found of a decision expression.
void printDecisionExprNotes(std::ostream& os, const KivQelDecisionExprDefinitionI& d) {
  if (d.getInheritedFlag()) os << " /* not linear */";
  if (d.isReferenced()) os << " /* used in objective */";
  if (d.getBindingCount() > 0) {
    // The binding context is a pointer used to carry a number, not an address: it is converted to
    // an integer and compared with 1, where 1 is minimize and the rest maximize. The binding value
    // is read as the C string of the coefficient; null prints as empty text.
    const auto sense = reinterpret_cast<std::intptr_t>(d.getBindingContext());
    const auto* coefficient = static_cast<const char*>(d.getBindingValue());
    os << " /* simple goal " << (sense == 1 ? "minimize" : "maximize") << ' '
       << (coefficient != nullptr ? coefficient : "") << " */";
  }
  if (hasIterations(d.getIterations())) {
    os << " /* expand indices: ";
    printIterations(os, d.getIterations(), "no expand index type available", "no expand index collection available");
    os << " */";
  }
  const KivQelDefinitionArray* used = d.getReferences();
  if (used != nullptr && used->getCount() > 0) {
    os << " /* used dexpr: ";
    for (KivInt i = 0; i < used->getCount(); ++i) {
      if (i > 0) os << ", ";
      printDefinitionName(os, (*used)[i]);
    }
    os << " */";
  }
}

// What the analysis of the model found of a constraint: its bound kind and its active indices.
void printConstraintNotes(std::ostream& os, const KivQelConstraintDefinitionI& d) {
  // Constraint kinds 1 to 3 each have a note; any other kind is silently left without one. The
  // active indices below do not depend on the kind.
  switch (d.getConstraintKind()) {
    case 1:
      os << " /* has mid and bounds */ ";
      break;
    case 2:
      os << " /* has bounds */ ";
      break;
    case 3:
      os << " /* is forall */ ";
      break;
    default:
      break;
  }
  if (hasIterations(d.getIterations())) {
    os << " /* active indices: ";
    printIterations(os, d.getIterations(), "no index type available", "no index collection available");
    os << " */";
  }
}

void printArrayDefinition(std::ostream& os, const KivQelArrayDefinitionI& array) {
  const KivQelElementDefinitionI* item = array.getItemDefinition();
  printDefinitionType(os, item);
  os << ' ';
  printDefinitionName(os, &array);
  for (KivInt i = 0; i < array.getDimensionCount(); ++i) {
    os << '[';
    // Each dimension goes through printDefinitionName, so an array indexed by an unnamed range
    // shows its bounds, as in "[1..3]".
    printDefinitionName(os, array.getIndexDefinition(i));
    os << ']';
  }
  printWith(os, array, item);
  endLine(os << ';');
  if (item != nullptr && item->isDecisionExpression())
    printDecisionExprNotes(os, static_cast<const KivQelDecisionExprDefinitionI&>(*item));
}

void printSetDefinition(std::ostream& os, const KivQelSetDefinitionI& set) {
  constexpr const char* orders[] = {"ordered ", "sorted ", "reversed "};
  const std::int32_t order = set.getModifier();
  os << (order >= 0 && order <= 2 ? orders[order] : "ordered ") << '{';
  printDefinitionType(os, set.getItemDefinition());
  os << "} ";
  printDefinitionName(os, &set);
  printWith(os, set, set.getItemDefinition());
  endLine(os << ';');
}

void printRangeDefinition(std::ostream& os, const KivQelRangeDefinitionI& range) {
  printDefinitionType(os, &range);
  const KivQelElementDefinitionI* item = range.getItemDefinition();
  // Item kind 2 is a float range and gets the extra word; a missing item or another kind adds only
  // the separating space.
  os << (item != nullptr && item->getKind() == 2 ? " float " : " ");
  printDefinitionName(os, &range);
  os << ';';
  // The same four flags let printDefinitionName write an unnamed range by its bounds. A named
  // range shows its name there, so for it this note is the only sign that bounds were recorded.
  if (range.hasLowerText() || range.hasLowerDefinition() || range.hasUpperText() || range.hasUpperDefinition()) {
    os << " /* simple range */";
  }
  endLine(os);
}

void printTupleSchemaDefinition(Printer* p, const KivQelTupleSchemaDefinitionI& schema) {
  std::ostream& os = p->out();
  endLine(os << "tuple " << (schema.getName() != nullptr ? schema.getName() : "?") << " {");
  for (KivInt i = 0; i < schema.getColumnCount(); ++i) {
    const KivQelElementDefinitionI* column = schema.getColumnDefinition(i);
    os << "  ";
    // The key definition is tested first, so a schema without one is not asked about its key
    // columns and marks none.
    if (schema.getKeyDefinition() != nullptr && schema.isKeyColumn(column)) os << "key ";
    // No line end is added here: the routine that prints the column has to finish its own line.
    p->dispatch(column);
  }
  endLine(os << '}');
}

void printElementDefinition(Printer* p, const Object* object) {
  const auto& d = modelPrinterAs<KivQelElementDefinitionI>(object);
  std::ostream& os = p->out();
  // Kinds 5 to 8 and 10 have layouts of their own and return from the switch. The rest fall
  // through to the common form below: type, name, ';' and any notes.
  switch (d.getKind()) {
    case 5:
      printArrayDefinition(os, static_cast<const KivQelArrayDefinitionI&>(d));
      return;
    case 6:
      printSetDefinition(os, static_cast<const KivQelSetDefinitionI&>(d));
      return;
    case 7:
      printDefinitionType(os, &d);
      os << ' ';
      printDefinitionName(os, &d);
      os << ';';
      printConstraintNotes(os, static_cast<const KivQelConstraintDefinitionI&>(d));
      endLine(os);
      return;
    case 8:
      printRangeDefinition(os, static_cast<const KivQelRangeDefinitionI&>(d));
      return;
    case 10:
      printTupleSchemaDefinition(p, static_cast<const KivQelTupleSchemaDefinitionI&>(d));
      return;
    default:
      break;
  }
  // Runs before any text is written, so an unsupported kind such as 0 or 17 raises without leaving
  // a partial line.
  if (d.getKind() < 1 || d.getKind() > 16)
    throw KivQelInternal("unsupported element definition type", modelPrinterUnit, 2775);
  printDefinitionType(os, &d);
  os << ' ';
  printDefinitionName(os, &d);
  os << ';';
  if (d.isDecisionExpression()) printDecisionExprNotes(os, static_cast<const KivQelDecisionExprDefinitionI&>(d));
  endLine(os);
}

// ---- elements of a generated model --------------------------------------------------------------

// The indexing sets of a map's dimensions: "[", the set's name (or its order and "{*}"), "]".
void printIndexers(std::ostream& os, KivAbstractMapI* map) {
  // Null is accepted and prints no brackets, so callers can pass the content of a handle without
  // testing it.
  if (map == nullptr) return;
  for (KivInt i = 0; i < map->getNbDim(); ++i) {
    os << '[';
    KivDiscreteDataCollectionI* set = map->getIndexer(i);
    const char* name = set != nullptr ? set->getName() : nullptr;
    if (name != nullptr) {
      KivQelPrintName(os, name);
    } else {
      // The order words apply only to unnamed sets: an ascending one gives "[sorted {*}]", a
      // descending one "[reversed {*}]", and an unsorted or missing one "[{*}]".
      if (set != nullptr && set->isAscSorted()) {
        os << "sorted ";
      } else if (set != nullptr && set->isDescSorted()) {
        os << "reversed ";
      }
      os << "{*}";
    }
    os << ']';
  }
}

// The name of the item schema of a map of tuples or of tuple sets ("?" when it has none).
const char* itemSchemaName(KivAbstractMapI* map) {
  const KivTupleSchemaI* schema = nullptr;
  // The schema sits in different places. A tuple map reaches it through its tuple collection,
  // which may be null, while other maps are asked directly.
  if (auto* tuples = dynamic_cast<KivAbstractTupleMapI*>(map)) {
    schema = tuples->getTuples() != nullptr ? tuples->getTuples()->getSchema() : nullptr;
  } else if (auto* items = dynamic_cast<KivMapI*>(map)) {
    schema = items->getItemSchema();
  }
  return schema != nullptr && schema->getName() != nullptr ? schema->getName() : "?";
}

void printDataComments(std::ostream& os, const KivQelElementI& element) {
  // The three flags are tested independently, so one element can carry several notes.
  if (element.isInternalData()) os << " /* internal data */";
  if (element.isExternalData()) os << " /* external data */";
  if (element.isPostProcessing()) os << " /* post processing */";
}

// "dexpr " / "dvar " / the data prefix by the element's role.
void printRole(std::ostream& os, const KivQelElementI& element, const char* decisionType, const char* dataType) {
  if (element.isDecisionExpression()) {
    os << "dexpr " << decisionType;
  } else if (element.isDecisionVariable()) {
    os << "dvar " << decisionType;
  } else {
    os << dataType;
  }
}

void printElement(Printer* p, const Object* object) {
  const auto& element = modelPrinterAs<KivQelElementI>(object);
  std::ostream& os = p->out();
  const char* name = element.getName();
  const std::string n = name != nullptr ? name : "?";
  const KivInt code = element.getElementType();
  // Cases that break reach the common tail, which adds ';', the data notes and the line end. Code
  // 0, the sets (13 to 16) and code 19 return early and must therefore end their own line.
  switch (code) {
    case 0:
      endLine(os << "// UNKNOWN " << n);
      return;
    case 1:
      printRole(os, element, "int ", "int ");
      os << n;
      if (!element.isDecisionExpression() && !element.isDecisionVariable())
        p->printNumber(static_cast<KivNum>(element.asInt()));
      break;
    case 2:
      printRole(os, element, "float ", "float ");
      os << n;
      if (!element.isDecisionExpression() && !element.isDecisionVariable()) p->printNumber(element.asNum());
      break;
    case 3:
      os << "string " << n;
      KivQelPrintText(os, element.asString());
      break;
    case 4: {
      const KivTuple tuple = element.asTuple();
      // Tested before the schema is read, because the implementation pointer is dereferenced on
      // the next line.
      if (tuple.getImpl() == nullptr) throw KivWrongUsage("ASSERT FAILED: Using empty KivTuple handle");
      const KivTupleSchemaI* schema = tuple.getImpl()->getSchema();
      os << (schema != nullptr && schema->getName() != nullptr ? schema->getName() : "?") << ' ';
      p->dispatch(tuple.getImpl());
      break;
    }
    case 5:
      printRole(os, element, "", "float ");
      os << n;
      // Each role has its own map type, so the accessor must match the role. The tests follow the
      // same order as printRole: expression, then variable, then data.
      printIndexers(os, element.isDecisionExpression() ? element.asNumDecisionExpressionMap().getImpl()
                        : element.isDecisionVariable() ? element.asNumVarMap().getImpl()
                                                       : element.asNumMap().getImpl());
      break;
    case 6:
      printRole(os, element, "int ", "int ");
      os << n;
      printIndexers(os, element.isDecisionExpression() ? element.asIntDecisionExpressionMap().getImpl()
                        : element.isDecisionVariable() ? element.asIntVarMap().getImpl()
                                                       : element.asIntMap().getImpl());
      break;
    case 7:
      os << "string " << n;
      printIndexers(os, element.asStringMap().getImpl());
      break;
    case 8: {
      KivAbstractMapI* map = element.asTupleMap().getImpl();
      // The other map cases tolerate a null map and print no indexers, but here the item schema is
      // needed for the type text, so an empty handle raises. Code 12 follows the same rule.
      if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: KivTupleMap::getSchema using empty handle");
      os << itemSchemaName(map) << ' ' << n;
      printIndexers(os, map);
      break;
    }
    case 9:
      os << "{float} " << n;
      printIndexers(os, element.asNumSetMap().getImpl());
      break;
    case 10:
      os << "{int} " << n;
      printIndexers(os, element.asIntSetMap().getImpl());
      break;
    case 11:
      os << "{string} " << n;
      printIndexers(os, element.asStringSetMap().getImpl());
      break;
    case 12: {
      KivAbstractMapI* map = element.asTupleSetMap().getImpl();
      if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: KivTupleSetMap::getSchema using empty handle");
      os << '{' << itemSchemaName(map) << "} " << n;
      printIndexers(os, map);
      break;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
      constexpr const char* types[] = {"{float} ", "{int} ", "{string} "};
      KivInt size = 0;
      if (code == 13) size = element.asNumSet().getSize();
      if (code == 14) size = element.asIntSet().getSize();
      if (code == 15) size = element.asStringSet().getSize();
      // Tuple sets need their schema name and must not reach the table in the else branch, which
      // has entries for codes 13 to 15 only (index 0 to 2).
      if (code == 16) {
        const KivTupleSet set = element.asTupleSet();
        size = set.getSize();
        const KivTupleSchemaI* schema = set.getImpl() != nullptr ? set.getImpl()->getSchema() : nullptr;
        os << '{' << (schema != nullptr && schema->getName() != nullptr ? schema->getName() : "?") << "} ";
      } else {
        os << types[code - 13];
      }
      os << n << "; /* #" << size << " items */";
      printDataComments(os, element);
      endLine(os);
      return;
    }
    case 17: {
      const KivNumRange range = element.asNumRange();
      os << "range float " << n << " = ";
      p->printNumber(range.getLB());
      os << "..";
      p->printNumber(range.getUB());
      break;
    }
    case 18: {
      const KivIntRange range = element.asIntRange();
      os << "range " << n << " = ";
      p->printNumber(static_cast<KivNum>(range.getLB()));
      os << "..";
      p->printNumber(static_cast<KivNum>(range.getUB()));
      break;
    }
    case 19:
      // The constraint is printed by the routine for its own type, and the early return bypasses
      // the ';' added at the end for other elements.
      p->dispatch(element.asConstraint().getImpl());
      printDataComments(os, element);
      endLine(os);
      return;
    case 20:
      os << "constraint " << n;
      break;
    case 21:
      os << "constraint " << n;
      printIndexers(os, element.asConstraintMap().getImpl());
      break;
    case 23:
      os << "dvar interval " << n;
      break;
    case 24:
      os << "dvar sequence " << n;
      break;
    case 25: {
      const auto* function = dynamic_cast<const KivAdvPiecewiseFunctionExprI*>(element.asFunction());
      // A function of another class makes the cast yield null and is shown as "pwlFunction", like
      // a piecewise function that is not a step function.
      os << (function != nullptr && function->isStepFunction() ? "stepFunction " : "pwlFunction ") << n;
      break;
    }
    case 26:
      os << "cumulFunction " << n;
      break;
    case 27:
      os << "stateFunction " << n;
      break;
    case 28:
      os << "dvar interval " << n;
      printIndexers(os, element.asIntervalMap().getImpl());
      break;
    case 29:
      os << "dvar sequence " << n;
      printIndexers(os, element.asSequenceMap().getImpl());
      break;
    case 30:
      os << "pwlFunction " << n;
      printIndexers(os, element.asFunctionMap().getImpl());
      break;
    case 31:
      os << "cumulFunction " << n;
      printIndexers(os, element.asCumulFunctionMap().getImpl());
      break;
    case 32:
      os << "stateFunction " << n;
      printIndexers(os, element.asStateFunctionMap().getImpl());
      break;
    default:
      // Reached by codes without a case, for example 22 or 33.
      throw KivQelInternal("print element", modelPrinterUnit, 2736);
  }
  os << ';';
  printDataComments(os, element);
  endLine(os);
}

// ---- the generated model object ------------------------------------------------------------------

void printQelModel(Printer* p, const Object* object) {
  auto& model = const_cast<KivQelModelI&>(modelPrinterAs<KivQelModelI>(object));
  std::ostream& os = p->out();
  KivQelSettingsI* settings = model.getSettings();
  KivQelSettingTable* table = settings != nullptr ? settings->getTable() : nullptr;
  const KivInt warningsRow = table != nullptr ? table->indexOf("warnings") : -1;
  const bool warnings = settings != nullptr && settings->getWarnings();
  // Puts the warnings setting back to the value read at entry whenever the function is left, also
  // when a dispatch below throws. With no table or a negative row it does nothing, so models
  // without settings need no special path.
  struct Restore {
    KivQelSettingTable* table;
    KivInt row;
    bool value;
    ~Restore() {
      if (table != nullptr && row >= 0) table->setBool(row, value);
    }
  } restore{table, warningsRow, warnings};
  KivQelModelDefinitionI* definition = model.getModelDefinition();
  endLine(os << "// MODEL \"" << (definition != nullptr ? definition->getName() : "") << '"');
  p->dispatch(definition);
  for (KivQelDataSourceI* source : model.getDataSources()) p->dispatch(source);
  if (model.isGenerated()) {
    KivModelI* generated = model.getGeneratedModel();
    const KivObjectiveI* objective = nullptr;
    // Finds the first objective among the members and stops there; a null generated model skips
    // the loop. The type test on each non-null member is what makes the static_cast below valid.
    for (const KivExtractableList::Node* node = generated != nullptr ? generated->getMembers().getFirst() : nullptr;
         node != nullptr && objective == nullptr; node = node->next) {
      if (node->member != nullptr && node->member->isType(KivObjectiveI::GetTypeInfo())) {
        objective = static_cast<const KivObjectiveI*>(node->member);
      }
    }
    if (objective != nullptr) {
      endLine(os << "// OBJECTIVE");
      p->dispatch(objective);
      endLine(os);
    }
    endLine(os << "// CONSTRAINTS");
    endLine(os << "subject to {");
    // The surrounding braces are written here; printModel adds a header and braces of its own only
    // when the generated model has a name.
    p->dispatch(generated);
    endLine(os << '}');
    endLine(os << "// ACTIVE ELEMENTS");
    // The iterator is owned here and may be null, in which case the section keeps its heading and
    // stays empty.
    std::unique_ptr<KivQelElementIteratorI> elements(model.makeElementIterator(false));
    for (; elements != nullptr && elements->ok(); elements->next()) p->dispatch(elements->get());
  } else {
    endLine(os << "// not generated");
  }
  endLine(os);
}

}  // namespace

void KivQelRegisterModelPrinters(KivQelPrinterI& printer) {
  struct Entry {
    KivInt type;
    KivQelPrinterI::Routine routine;
  };
  // Each routine casts its object to the type whose index stands beside it, so the two halves of a
  // row must change together. One row serves all element definitions and one all elements; their
  // routines then branch on the kind or type code. The indices are read when this function is
  // called.
  const Entry entries[] = {
      {KivModelI::GetTypeIndex(), printModel},
      {KivObjectiveI::GetTypeIndex(), printObjective},
      {KivConversionI::GetTypeIndex(), printConversion},
      {KivQelModelDefinitionI::GetTypeIndex(), printModelDefinition},
      {KivQelTemplateDefinitionI::GetTypeIndex(), printTemplateDefinition},
      {KivQelModelSourceI::GetTypeIndex(), printModelSource},
      {KivQelDataSourceI::GetTypeIndex(), printDataSource},
      {KivQelElementDefinitionI::GetTypeIndex(), printElementDefinition},
      {KivQelElementI::GetTypeIndex(), printElement},
      {KivQelModelI::GetTypeIndex(), printQelModel},
  };
  for (const Entry& entry : entries) printer.registerPrinter(entry.type, entry.routine);
}
