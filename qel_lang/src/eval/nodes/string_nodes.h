// Nodes of the expressions over texts: the length of a text, the position of a text inside
// another and a text read as an integer (integer nodes), a text read as a float (a float node).
// Each is unknown (full range) until its symbol operands are bound, then holds one value. A range
// imposed on them is checked against that value when there is one (a value outside fails the
// evaluation) and only recorded otherwise.
#pragma once

#include "kiv/adv_model_evaluator.h"

class KivQelMultiByteHelper;

// The text of a bound symbol node (null for a symbol without text); false while it is unbound.
bool KivEvalSymbolText(KivEvalAnyExprI* symbol, const char*& text);

// What the integer text nodes share: the value once the operands are bound.
class KivEvalTextIntExprI : public KivEvalIntExprI {
public:
  using KivEvalIntExprI::KivEvalIntExprI;
  void computeRange() override;
  void setRangeInternal(KivInt lo, KivInt hi) override;

protected:
  // The value, false while an operand is unbound.
  virtual bool textValue(KivInt& value) = 0;
};

// The integer text nodes over one text.
class KivEvalUnaryTextIntExprI : public KivEvalTextIntExprI {
public:
  // Registers with the text.
  KivEvalUnaryTextIntExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* text);

protected:
  KivEvalAnyExprI* text_;
};

// length(text): characters through the source's multi-byte helper when it has one, else bytes; a
// null text has length 0.
class KivEvalSymbolExprLengthI : public KivEvalUnaryTextIntExprI {
  KIV_RTTI_DECLARE(KivEvalSymbolExprLengthI)
public:
  using KivEvalUnaryTextIntExprI::KivEvalUnaryTextIntExprI;

protected:
  bool textValue(KivInt& value) override;
};

// intValue(text): KivParseInt of the text (its parse errors pass); a null text gives 0.
class KivEvalSymbolExprToIntValueI : public KivEvalUnaryTextIntExprI {
  KIV_RTTI_DECLARE(KivEvalSymbolExprToIntValueI)
public:
  using KivEvalUnaryTextIntExprI::KivEvalUnaryTextIntExprI;

protected:
  bool textValue(KivInt& value) override;
};

// matchAt(text, pattern): the first occurrence searched byte-wise; -1 when absent or when a text
// is null; the offset in characters when the source has a multi-byte helper.
class KivEvalSymbolExprMatchAtI : public KivEvalTextIntExprI {
  KIV_RTTI_DECLARE(KivEvalSymbolExprMatchAtI)
public:
  KivEvalSymbolExprMatchAtI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* text,
                            KivEvalAnyExprI* pattern);

protected:
  bool textValue(KivInt& value) override;

private:
  KivEvalAnyExprI* text_;
  KivEvalAnyExprI* pattern_;
};

// floatValue(text): KivParseNum of the text ("infinity" and "-infinity" accepted, parse errors
// pass); a null text gives 0.
class KivEvalSymbolExprToFloatValueI : public KivEvalFloatExprI {
  KIV_RTTI_DECLARE(KivEvalSymbolExprToFloatValueI)
public:
  KivEvalSymbolExprToFloatValueI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalAnyExprI* text);
  void computeRange() override;
  void setRangeInternal(KivNum lb, KivNum ub) override;

private:
  KivEvalAnyExprI* text_;
};
