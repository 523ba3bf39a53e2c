// The language value that initializers fill: a value word, its kind, its language type and the
// location it comes from.
#pragma once

#include <cstdint>

#include "kiv/types.h"

class KivQelLocationI;
class KivQelType;

class KivQelValue {
public:
  enum Kind : std::int32_t { Integer = 0, Number = 1, Text = 2, Object = 3 };

  KivQelValue() = default;
  // Kind Integer, the value of the integer text ("maxint", "-maxint", "true", "false" or decimal);
  // KivParsingNumberMismatch for characters left over or a value out of range.
  static KivQelValue FromIntText(const char* text);
  // Kind Number, the value of the number text ("infinity" and "Infinity" with or without "-").
  static KivQelValue FromNumText(const char* text);

  Kind getKind() const { return kind_; }
  KivInt getInt() const { return word_.i; }
  KivNum getNum() const { return word_.n; }
  // The interned text of kind Text.
  const char* getText() const { return word_.t; }
  // The modelling object of kind Object (a collection, a tuple, a tuple buffer ...).
  void* getObject() const { return word_.o; }
  const KivQelType* getType() const { return type_; }
  const KivQelLocationI* getLocation() const { return location_; }

  // Fillers used by the initializers.
  void setInt(KivInt value) {
    kind_ = Integer;
    word_.i = value;
  }
  void setNum(KivNum value) {
    kind_ = Number;
    word_.n = value;
  }
  void setText(const char* text) {
    kind_ = Text;
    word_.t = text;
  }
  void setObject(void* object) {
    kind_ = Object;
    word_.o = object;
  }
  void setKind(Kind kind) { kind_ = kind; }
  void setType(const KivQelType* type) { type_ = type; }
  void setLocation(const KivQelLocationI* location) { location_ = location; }

private:
  union Word {
    KivInt i;
    KivNum n;
    const char* t;
    void* o;
  } word_{0};
  Kind kind_ = Integer;
  const KivQelType* type_ = nullptr;
  const KivQelLocationI* location_ = nullptr;
};
