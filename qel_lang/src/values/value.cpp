/*
 * Makes tagged values from text; kind_ and the matching member of word_ must be set together.
 */
#include "kivqel/value.h"

#include "kiv/number.h"

KivQelValue KivQelValue::FromIntText(const char* text) {
  KivQelValue value;
  value.kind_ = Integer;
  value.word_.i = KivParseInt(text);
  return value;
}

KivQelValue KivQelValue::FromNumText(const char* text) {
  KivQelValue value;
  value.kind_ = Number;
  value.word_.n = KivParseNum(text);
  return value;
}
