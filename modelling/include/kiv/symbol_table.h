// Symbols: texts interned once per environment. Two symbols of one environment are equal exactly
// when they are the same object. The environment's symbol table maps each text to its symbol.
#pragma once

#include <iosfwd>

#include "kiv/env_hash_table.h"
#include "kiv/exception.h"
#include "kiv/qel_base_object.h"

// A symbol: owns one copy of its text in environment memory. Made only by the symbol table.
class KivSymbolI : public KivQelBaseObjectI {
  KIV_RTTI_DECLARE(KivSymbolI)
public:
  // Copies the text with its NUL into environment memory.
  KivSymbolI(KivEnvI* env, const char* text);
  // Gives the text back to the environment.
  ~KivSymbolI() override;
  KivSymbolI(const KivSymbolI&) = delete;
  KivSymbolI& operator=(const KivSymbolI&) = delete;

  const char* getText() const { return text_; }
  const char* getName() const { return text_; }
  bool isSymbol() const override;
  // The symbol of the same text in another environment.
  KivRttiEnvObjectI* makeQelClone(KivEnvI* env) override;
  // Writes the text, or "(null)" when there is none.
  void display(std::ostream& os) const;

private:
  char* text_;
};

std::ostream& operator<<(std::ostream& os, const KivSymbolI& symbol);

// Handle of a symbol: one pointer, null for an empty handle.
class KivSymbol {
public:
  KivSymbol(KivSymbolI* impl = nullptr) : impl_(impl) {}
  KivSymbolI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }
  // The symbol's text; KivWrongUsage "ASSERT FAILED: accessing KivSymbol through 0 handle" when empty.
  const char* getName() const;
  bool operator==(const KivSymbol& other) const { return impl_ == other.impl_; }
  bool operator!=(const KivSymbol& other) const { return impl_ != other.impl_; }

private:
  KivSymbolI* impl_;
};

// Writes the symbol's text; nothing for an empty handle.
std::ostream& operator<<(std::ostream& os, const KivSymbol& symbol);

// A symbol looked up without a text: "Access undefined symbol: " followed by the name ("?" for null).
class KivUndefinedSymbol : public KivException {
public:
  explicit KivUndefinedSymbol(const char* name);
  KivUndefinedSymbol(const KivUndefinedSymbol&) = default;
  KivUndefinedSymbol& operator=(const KivUndefinedSymbol&) = default;
  ~KivUndefinedSymbol() override;
};

// Text-to-symbol table of an environment. Each key is the text owned by its symbol. Each entry keeps
// its text's hash word: a lookup compares words before texts, and the table grows without hashing
// its texts again.
class KivSymbolTable : public KivEnvHashTable<const char*, KivSymbolI*, true> {
public:
  // An empty table; its memory manager must be an environment's allocator for makeSymbol to work.
  KivSymbolTable(KivTableMemory memory, KivInt n);
  // Destroys the symbols (unless the environment is ending) and the table.
  ~KivSymbolTable() override;

  // The symbol of a text, made and entered on first use; a null text raises KivUndefinedSymbol.
  KivSymbolI* makeSymbol(const char* text);
  // The symbol of a text, or null; a null text raises KivUndefinedSymbol ("Access undefined symbol: ").
  KivSymbolI* findSymbol(const char* text) const;
};

// Symbol keys hash and compare by the address of the symbol's implementation.
KivInt KivHashSymbol(KivSymbol symbol, KivInt n);
KivBool KivEqualSymbols(KivSymbol a, KivSymbol b);

template <class V>
class KivSymbolHashTable : public KivEnvHashTable<KivSymbol, V> {
public:
  KivSymbolHashTable(KivTableMemory memory, KivInt n)
      : KivEnvHashTable<KivSymbol, V>(memory, n, &KivHashSymbol, &KivEqualSymbols) {}
};

// Symbol to position in a sorted symbol set.
class KivSymbol2IndexHashTable : public KivSymbolHashTable<KivInt> {
public:
  KivSymbol2IndexHashTable(KivTableMemory memory, KivInt n) : KivSymbolHashTable<KivInt>(memory, n) {}
};
