/*
 * Expands a macro list of built-ins into a static table of rows, and resolves type names against a
 * second table of shared type objects. A signature text is cut at its commas, each piece is
 * resolved to a type, and a trailing "..." makes the signature variadic. A built-in function takes
 * its name, argument types and result type from its row, keeps the row's address and sends its
 * calls through it. A type name missing from the second table raises an internal error, so the
 * texts in the rows have to use its exact spellings.
 */
#include "kivqel/private/function.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kiv/env.h"
#include "kivqel/exception.h"
#include "kivqel/private/builtin_classes.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

namespace {

constexpr const char* FunctionModule = "../../../src/function";

// One row per entry of the macro list, with static lifetime: KivQelBuiltinFunction keeps the
// address of its row instead of copying it.
const KivQelFunctionRow functionRows[] = {
#define KIV_QEL_ROW(cls, name, rule, yields, args, result) \
  {#cls,                                                   \
   KivQelClassKeyOf<KivQelBuiltins::cls>,                  \
   &KivQelBuiltinCall<KivQelBuiltins::cls>::call,          \
   name,                                                   \
   KivQelResultRule::rule,                                 \
   yields,                                                 \
   args,                                                   \
   result},
    KIV_QEL_FUNCTIONS(KIV_QEL_ROW)
#undef KIV_QEL_ROW
};

struct NamedType {
  std::string_view name;
  const KivQelType* type;
};

// Names match character by character, blanks included: "int[]" gives KivQelTypeIntArray, while
// "int[ ]" gives KivQelTypeIntArrayAnyDim.
const NamedType PredefinedTypes[] = {
    {"void", &KivQelTypeVoid},
    {"boolean", &KivQelTypeBoolean},
    {"int", &KivQelTypeInt},
    {"float", &KivQelTypeFloat},
    {"string", &KivQelTypeString},
    {"constraint", &KivQelTypeConstraint},
    {"interval", &KivQelTypeInterval},
    {"sequence", &KivQelTypeSequence},
    {"*", &KivQelTypeJoker},
    {"range", &KivQelTypeRange},
    {"range float", &KivQelTypeFloatRange},
    {"dvar boolean", &KivQelTypeDvarBoolean},
    {"dexpr float", &KivQelTypeDexprFloat},
    {"dvar float[ ]", &KivQelTypeDvarFloatArrayAnyDim},
    {"dvar int", &KivQelTypeDvarInt},
    {"dvar float", &KivQelTypeDvarFloat},
    {"dvar interval", &KivQelTypeDvarInterval},
    {"dvar sequence", &KivQelTypeDvarSequence},
    {"dexpr int", &KivQelTypeDexprInt},
    {"userFunction", &KivQelTypeUserFunction},
    {"pwlFunction", &KivQelTypePwlFunction},
    {"stepFunction", &KivQelTypeStepFunction},
    {"cumulFunction", &KivQelTypeCumulFunction},
    {"stateFunction", &KivQelTypeStateFunction},
    {"<*>", &KivQelTypeJokerTuple},
    {"{*}", &KivQelTypeJokerSet},
    {"{int}", &KivQelTypeIntSet},
    {"{float}", &KivQelTypeFloatSet},
    {"{string}", &KivQelTypeStringSet},
    {"{tuple-type}", &KivQelTypeTupleSet},
    {"int[]", &KivQelTypeIntArray},
    {"*[range]", &KivQelTypeRangeIndexedArray},
    {"int[ ]", &KivQelTypeIntArrayAnyDim},
    {"interval[ ]", &KivQelTypeIntervalArrayAnyDim},
    {"dvar int[ ]", &KivQelTypeDvarIntArrayAnyDim},
    {"dvar interval[ ]", &KivQelTypeDvarIntervalArrayAnyDim},
    {"dexpr int[ ]", &KivQelTypeDexprIntArrayAnyDim},
};

}  // namespace

const KivQelFunctionRow* KivQelFunctionRows(KivInt* count) {
  *count = static_cast<KivInt>(sizeof(functionRows) / sizeof(functionRows[0]));
  return functionRows;
}

KivQelCall KivQelFindCall(KivQelClassKey classKey) {
  for (const KivQelFunctionRow& row : functionRows)
    if (row.classKey == classKey) return *row.call;
  return nullptr;
}

namespace {

// The predefined type of that name, or null: the names' lengths are known, so most entries are
// passed over without reading a byte of them.
const KivQelType* typeNamed(std::string_view name) {
  for (const NamedType& t : PredefinedTypes)
    if (t.name == name) return t.type;
  return nullptr;
}

}  // namespace

// Never returns null: an unknown name throws KivQelInternal with the name in its message.
const KivQelType* KivQelPredefinedTypeByName(const char* name) {
  if (const KivQelType* type = typeNamed(name)) return type;
  throw KivQelInternal((std::string("unknown built-in type ") + name).c_str(), FunctionModule, 70);
}

// Appends to the signature in text order. For "int,dvar int..." the suffix is dropped and the
// variadic flag set; the rest has 12 characters, so the loop reads "int" from 0 and "dvar int"
// from 4, then stops because 13 is past 12.
void KivQelParseSignature(KivQelSignature& signature, const char* text) {
  // The names are read in place, between commas; only an unknown name is copied, for the message.
  std::string_view all(text);
  constexpr std::string_view repeat = "...";
  // The length is tested first because the subtraction is unsigned: a text shorter than three
  // characters would wrap to a huge position and make substr throw.
  if (all.size() >= repeat.size() && all.substr(all.size() - repeat.size()) == repeat) {
    all.remove_suffix(repeat.size());
    signature.setVariadic(true);
  }
  std::size_t from = 0;
  // The bound is inclusive, so an empty text or one ending in a comma still yields an empty last
  // name, which no table entry has and which therefore throws.
  while (from <= all.size()) {
    std::size_t comma = all.find(',', from);
    if (comma == std::string_view::npos) comma = all.size();
    const std::string_view name = all.substr(from, comma - from);
    const KivQelType* type = typeNamed(name);
    // The second lookup is reached just for an unknown name, and throws. It needs the copy because
    // a view into the text does not end in a null character.
    signature.addType(type != nullptr ? type : KivQelPredefinedTypeByName(std::string(name).c_str()));
    from = comma + 1;
  }
}

KivQelFunction::KivQelFunction(KivEnvI* env, const KivQelFunctionId& id, const KivQelType* resultType)
    : KivEnvObjectI(env), id_(id.getName(), id.getSignature()), resultType_(resultType) {}

KivQelFunction::KivQelFunction(KivEnvI* env, const char* name, const char* argumentTypes, const KivQelType* resultType)
    : KivEnvObjectI(env),
      id_(env, name, [argumentTypes](KivQelSignature& signature) { KivQelParseSignature(signature, argumentTypes); }),
      resultType_(resultType) {}

KivQelFunction::~KivQelFunction() = default;

// The argument types play no part here; KivQelBuiltinFunction has its own version that applies its
// row's rule to them.
const KivQelType* KivQelFunction::getResultType(const KivQelTypeList&) const { return resultType_; }

std::string KivQelFunction::toString() const { return id_.toString() + ":" + resultType_->getName(); }

// The row must outlive the function, which keeps its address. The result type's name is resolved
// here, so an unknown one fails at construction and not at a later call.
KivQelBuiltinFunction::KivQelBuiltinFunction(KivEnvI* env, const KivQelFunctionRow& row)
    : KivQelFunction(env, row.name, row.argumentTypes, KivQelPredefinedTypeByName(row.resultType)), row_(&row) {}

KivQelBuiltinFunction::~KivQelBuiltinFunction() = default;

KivQelValue& KivQelBuiltinFunction::call(KivQelValue& result, KivQelMadrigoFactory& factory,
                                         const KivQelValueList& args) const {
  return (*row_->call)(*this, result, factory, args);
}
