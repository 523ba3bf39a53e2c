// Keys of the function table: signatures (argument types), function ids (name and signature) and
// type lists. They hold types by pointer and never own them.
#pragma once

#include <string>

#include "kiv/array.h"
#include "kiv/memory.h"
#include "kivqel/private/simple_array.h"

class KivQelType;

class KivQelSignature : public KivEnvObjectI {
public:
  explicit KivQelSignature(KivEnvI* env);
  KivQelSignature(KivEnvI* env, const KivQelType* t1);
  KivQelSignature(KivEnvI* env, const KivQelType* t1, const KivQelType* t2);
  KivQelSignature(KivEnvI* env, const KivQelType* t1, const KivQelType* t2, const KivQelType* t3);
  // A copy with its own types array.
  KivQelSignature(const KivQelSignature& other);
  KivQelSignature& operator=(const KivQelSignature&) = delete;
  ~KivQelSignature() override;

  KivInt getCount() const { return types_->getSize(); }
  const KivQelType* getType(KivInt i) const { return types_->get<const KivQelType*>(i); }
  void addType(const KivQelType* type) { types_->add(const_cast<KivQelType*>(type)); }
  bool isVariadic() const { return variadic_ != 0; }
  void setVariadic(bool variadic) { variadic_ = variadic ? 1 : 0; }

  // "(" the type names separated by "," then ", ..." when variadic, ")".
  std::string toString() const;
  // Whether this declared signature matches the signature of a call.
  bool accepts(const KivQelSignature& call) const;

private:
  KivArrayI* types_;
  KivInt variadic_ = 0;
  KivInt flag_ = 1;
};

class KivQelFunctionId : public KivEnvObjectI {
public:
  // Copies the signature and interns the name in the signature's environment.
  KivQelFunctionId(const char* name, const KivQelSignature& signature);
  // Interns the name and has fill give the id's own signature its types, with no signature to copy.
  template <class Fill>
  KivQelFunctionId(KivEnvI* env, const char* name, Fill&& fill)
      : KivEnvObjectI(env), name_(internName(env, name)), signature_(env) {
    fill(signature_);
  }
  KivQelFunctionId(const KivQelFunctionId&) = delete;
  KivQelFunctionId& operator=(const KivQelFunctionId&) = delete;
  ~KivQelFunctionId() override;

  const char* getName() const { return name_; }
  const KivQelSignature& getSignature() const { return signature_; }
  // The name followed by the signature's text, e.g. operator+(int,float).
  std::string toString() const;

private:
  static const char* internName(KivEnvI* env, const char* name);

  const char* name_;
  KivQelSignature signature_;
};

class KivQelTypeList : public KivEnvObjectI {
public:
  explicit KivQelTypeList(KivEnvI* env);
  KivQelTypeList(KivEnvI* env, const KivQelType* t1, const KivQelType* t2);
  KivQelTypeList(KivEnvI* env, const KivQelType* t1, const KivQelType* t2, const KivQelType* t3);
  KivQelTypeList(const KivQelTypeList&) = delete;
  KivQelTypeList& operator=(const KivQelTypeList&) = delete;
  ~KivQelTypeList() override;

  KivInt getCount() const { return types_->getCount(); }
  const KivQelType* getType(KivInt i) const { return (*types_)[i]; }
  void add(const KivQelType* type) { types_->add(type); }

private:
  SimpleArrayPtrI<const KivQelType>* types_;
};
