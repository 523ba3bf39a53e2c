// Symbols, the symbol table and the environment's symbol operations.
#include "kiv/symbol_table.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

#include "env/env_lock.h"
#include "kiv/env.h"

// ---- KivSymbolI ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSymbolI, KivQelBaseObjectI)

KivSymbolI::KivSymbolI(KivEnvI* env, const char* text) : KivQelBaseObjectI(env), text_(nullptr) {
  if (text != nullptr) {
    std::size_t n = std::strlen(text) + 1;
    // The text is copied, so the caller's buffer may go away afterwards.
    text_ = static_cast<char*>(env->alloc(n));
    std::memcpy(text_, text, n);
  }
}

KivSymbolI::~KivSymbolI() {
  // The size is recomputed from the text and must equal the one allocated, so the text must keep
  // its length while the symbol lives.
  if (text_ != nullptr) env_->free(text_, std::strlen(text_) + 1);
}

bool KivSymbolI::isSymbol() const { return true; }

// Goes through the target environment's table, so a symbol already there with this text is
// returned instead of a second one.
KivRttiEnvObjectI* KivSymbolI::makeQelClone(KivEnvI* env) { return env->makeSymbol(text_); }

void KivSymbolI::display(std::ostream& os) const { os << (text_ != nullptr ? text_ : "(null)"); }

std::ostream& operator<<(std::ostream& os, const KivSymbolI& symbol) {
  symbol.display(os);
  return os;
}

// ---- KivSymbol ----------------------------------------------------------------------------------

const char* KivSymbol::getName() const {
  if (impl_ == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivSymbol through 0 handle");
  return impl_->getText();
}

std::ostream& operator<<(std::ostream& os, const KivSymbol& symbol) {
  if (symbol.getImpl() != nullptr) symbol.getImpl()->display(os);
  return os;
}

// Hashing and comparing by address is enough because a symbol table keeps one symbol per text.
// Symbols of different environments are different keys even when their texts match.
KivInt KivHashSymbol(KivSymbol symbol, KivInt n) { return KivHashAddress(symbol.getImpl(), n); }

KivBool KivEqualSymbols(KivSymbol a, KivSymbol b) { return a.getImpl() == b.getImpl() ? 1 : 0; }

// ---- KivUndefinedSymbol -------------------------------------------------------------------------

KivUndefinedSymbol::KivUndefinedSymbol(const char* name) : KivException(nullptr, 0) {
  static const char Prefix[] = "Access undefined symbol: ";
  if (name == nullptr) name = "?";
  // sizeof(Prefix) is 26 as it includes the NUL, so the name "abc" needs 29 bytes.
  std::size_t n = std::strlen(name) + sizeof(Prefix);  // prefix (25) + name + NUL
  char* text = new (std::nothrow) char[n];
  if (text == nullptr) throw KivMemoryException();
  std::snprintf(text, n, "%s%s", Prefix, name);
  message_ = text;
  // Marks message_ as a buffer owned by this exception rather than a literal.
  ownsMessage_ = 1;
}

KivUndefinedSymbol::~KivUndefinedSymbol() = default;

// ---- KivSymbolTable -----------------------------------------------------------------------------

KivSymbolTable::KivSymbolTable(KivTableMemory memory, KivInt n)
    : KivEnvHashTable<const char*, KivSymbolI*, true>(memory, n, &KivHashString, &KivEqualStrings) {
  // These two functions composed are exactly KivHashString; they must stay in step with it, or a
  // kept word would lead to another bucket than the hash.
  keepWords(&KivStringHashWord, &KivReduceWordUnsigned);
}

KivSymbolTable::~KivSymbolTable() {
  // Symbols exist only in a table on an environment's allocator; while the environment ends its
  // memory goes back in bulk and the symbols are not destroyed one by one.
  if (memoryManager_ != nullptr && memoryManager_->isType(KivMadrigoAlloc::GetTypeInfo())) {
    // The cast relies on the type check just above.
    KivEnvI* env = static_cast<KivMadrigoAlloc*>(memoryManager_)->getEnv();
    if (env != nullptr && !env->isEnding()) {
      for (Iterator it = iterator(); it.ok(); ++it)
        if (it.getValue() != nullptr) delete it.getValue();
    }
  }
  // The keys are the symbols' own texts, so after the loop they point to freed memory; no lookup
  // may come between the deletions and this call.
  clear();
}

KivSymbolI* KivSymbolTable::makeSymbol(const char* text) {
  if (text == nullptr) throw KivUndefinedSymbol("");
  KivSymbolI* symbol = nullptr;
  // lookup returns 0 when the text is found.
  if (lookup(text, symbol) == 0) return symbol;
  KivEnvI* env = KivEnvOfAllocator(memoryManager_);
  symbol = new (env) KivSymbolI(env, text);
  // The key is the symbol's own copy, not the caller's text, so it lives as long as the symbol
  // does.
  add(symbol->getText(), symbol);
  return symbol;
}

KivSymbolI* KivSymbolTable::findSymbol(const char* text) const {
  if (text == nullptr) throw KivUndefinedSymbol("");
  KivSymbolI* symbol = nullptr;
  // Unlike makeSymbol, an unknown text adds nothing and gives null.
  return lookup(text, symbol) == 0 ? symbol : nullptr;
}

// ---- the environment's symbol operations --------------------------------------------------------

void KivEnvI::makeSymbolTable() { symbols = new (allocator) KivSymbolTable(allocator, 31); }

const char* KivEnvI::intern(const char* text) {
  if (text == nullptr) return nullptr;
  // Held across lookup and insertion, so two threads interning the same new text cannot both add
  // it. Equal texts yield the same pointer, which stays valid while the symbol exists.
  KivEnvMutexGuard guard(mutex);
  return symbols->makeSymbol(text)->getText();
}

KivSymbolI* KivEnvI::makeSymbol(const char* text) { return symbols->makeSymbol(text); }

KivSymbolI* KivEnvI::findSymbol(const char* text) { return symbols->findSymbol(text); }

// A null key is answered with false, where findSymbol would throw.
bool KivEnvI::symbolTableHas(const char* key) { return key != nullptr && symbols->contains(key) != 0; }

KivSymbol KivEnv::makeSymbol(const char* text) const {
  if (impl_ == nullptr) throw KivEmptyHandleException("Using empty handle.");
  return KivSymbol(impl_->makeSymbol(text));
}
