/*
 * Computes integers and floats from the text of symbol operands. The integer nodes share one base
 * that turns the answer of textValue into a range, so each of them supplies just its value; the
 * float node repeats the same scheme with its own bounds. The values are not cached here:
 * computing a range and imposing one both read the text again.
 */
#include "string_nodes.h"

#include <cstring>
#include <limits>

#include "kiv/escaped_string.h"
#include "kiv/number.h"
#include "kiv/symbol_functions.h"
#include "kiv/symbol_table.h"

// The parent named is KivEvalIntExprI, as the shared text bases in between declare no runtime
// type.
KIV_RTTI_DEFINE(KivEvalSymbolExprLengthI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalSymbolExprMatchAtI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalSymbolExprToIntValueI, KivEvalIntExprI)
KIV_RTTI_DEFINE(KivEvalSymbolExprToFloatValueI, KivEvalFloatExprI)

bool KivEvalSymbolText(KivEvalAnyExprI* symbol, const char*& text) {
  // True with a null text is a valid answer: the symbol is bound but has no text. Callers must
  // test text before using it.
  if (!symbol->isBound()) return false;
  auto* value = static_cast<KivSymbolI*>(symbol->getValue());
  text = value != nullptr ? value->getText() : nullptr;
  return true;
}

void KivEvalTextIntExprI::computeRange() {
  KivInt value = 0;
  if (textValue(value)) {
    min_ = max_ = value;
  } else {
    min_ = -KivEvalIntMax;
    max_ = KivEvalIntMax;
  }
}

// With a known value the imposed range serves as a check and is not stored: for a value of 3, [0,
// 5] changes nothing and [4, 9] aborts. With an unbound operand it replaces the bounds.
void KivEvalTextIntExprI::setRangeInternal(KivInt lo, KivInt hi) {
  KivInt value = 0;
  if (textValue(value)) {
    if (value < lo || value > hi) evaluator_->abortEvaluation();
    return;
  }
  min_ = lo;
  max_ = hi;
}

// ---- length -------------------------------------------------------------------------------------

KivEvalUnaryTextIntExprI::KivEvalUnaryTextIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                   KivEvalAnyExprI* text)
    : KivEvalTextIntExprI(evaluator, source), text_(text) {
  text_->addDependent(this);
}

bool KivEvalSymbolExprLengthI::textValue(KivInt& value) {
  const char* text = nullptr;
  if (!KivEvalSymbolText(text_, text)) return false;
  const KivQelMultiByteHelper* helper = static_cast<KivSymbolExprLengthI*>(source_)->getStringHelper();
  // The null test comes first because strlen needs a real string.
  if (text == nullptr)
    value = 0;
  else if (helper != nullptr)
    value = helper->countChars(text, -1);
  else
    value = static_cast<KivInt>(std::strlen(text));
  return true;
}

// ---- match at -----------------------------------------------------------------------------------

KivEvalSymbolExprMatchAtI::KivEvalSymbolExprMatchAtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                     KivEvalAnyExprI* text, KivEvalAnyExprI* pattern)
    : KivEvalTextIntExprI(evaluator, source), text_(text), pattern_(pattern) {
  text_->addDependent(this);
  pattern_->addDependent(this);
}

bool KivEvalSymbolExprMatchAtI::textValue(KivInt& value) {
  const char* text = nullptr;
  const char* pattern = nullptr;
  if (!KivEvalSymbolText(text_, text) || !KivEvalSymbolText(pattern_, pattern)) return false;
  // strstr must not be given null, hence the guard. An empty pattern is found at the start of the
  // text, giving 0.
  const char* found = text != nullptr && pattern != nullptr ? std::strstr(text, pattern) : nullptr;
  if (found == nullptr) {
    value = -1;
    return true;
  }
  const KivInt offset = found - text;
  const KivQelMultiByteHelper* helper = static_cast<KivSymbolExprMatchAtI*>(source_)->getStringHelper();
  // The count covers the bytes up to and including the first byte of the match, and the 1 taken
  // off is the matched character itself. For a two-byte character followed by "b" and the pattern
  // "b", offset is 2, three bytes hold 2 characters, and the result is 1.
  value = helper != nullptr ? helper->countChars(text, offset + 1) - 1 : offset;
  return true;
}

// ---- conversions --------------------------------------------------------------------------------

bool KivEvalSymbolExprToIntValueI::textValue(KivInt& value) {
  const char* text = nullptr;
  if (!KivEvalSymbolText(text_, text)) return false;
  // KivParseInt is not reached for a null text.
  value = text == nullptr ? 0 : KivParseInt(text);
  return true;
}

KivEvalSymbolExprToFloatValueI::KivEvalSymbolExprToFloatValueI(KivAdvModelEvaluatorI* evaluator,
                                                               KivExtractableI* source, KivEvalAnyExprI* text)
    : KivEvalFloatExprI(evaluator, source), text_(text) {
  text_->addDependent(this);
}

void KivEvalSymbolExprToFloatValueI::computeRange() {
  const char* text = nullptr;
  if (KivEvalSymbolText(text_, text)) {
    lb_ = ub_ = text == nullptr ? 0.0 : KivParseNum(text);
  } else {
    lb_ = -std::numeric_limits<KivNum>::infinity();
    ub_ = std::numeric_limits<KivNum>::infinity();
  }
}

// The float counterpart of the integer check: both limits are inclusive, so a value equal to lb or
// ub passes.
void KivEvalSymbolExprToFloatValueI::setRangeInternal(KivNum lb, KivNum ub) {
  const char* text = nullptr;
  if (KivEvalSymbolText(text_, text)) {
    const KivNum value = text == nullptr ? 0.0 : KivParseNum(text);
    if (value < lb || value > ub) evaluator_->abortEvaluation();
    return;
  }
  lb_ = lb;
  ub_ = ub;
}
