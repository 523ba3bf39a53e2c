// The reference a node holds on a reference-counted operand (KivNumExprI, KivIntExprI and their
// subclasses): taken when the member is made, given back through the environment's release step
// when it is destroyed (which ends an operand nobody else holds; nothing once the environment is
// ending). Also the guard of a copy in a builder: the copy lives while the guard holds it and ends
// on unwind unless a node took its own reference meanwhile.
#pragma once

class KivEnvI;
class KivExtractableI;

// The environment's release step on an expression (KivEnvI::releaseExpr).
void KivReleaseOperand(KivEnvI* env, KivExtractableI* operand);

template <class T>
class KivOperandRef {
public:
  KivOperandRef() noexcept = default;
  // Takes one reference on the operand (nothing for null).
  explicit KivOperandRef(T* operand) { take(operand); }
  ~KivOperandRef() { drop(); }
  KivOperandRef(KivOperandRef&& other) noexcept : operand_(other.operand_), env_(other.env_) {
    other.operand_ = nullptr;
    other.env_ = nullptr;
  }
  KivOperandRef(const KivOperandRef&) = delete;
  KivOperandRef& operator=(const KivOperandRef&) = delete;
  KivOperandRef& operator=(KivOperandRef&&) = delete;

  // Holds an operand whose count was already raised for this holder: no reference is taken, the
  // release step comes when the holder ends.
  static KivOperandRef adopt(T* operand) noexcept {
    KivOperandRef ref;
    ref.operand_ = operand;
    if (operand != nullptr) ref.env_ = operand->getEnv();
    return ref;
  }

  T* get() const noexcept { return operand_; }
  T* operator->() const noexcept { return operand_; }
  operator T*() const noexcept { return operand_; }

  // Holds another operand: its reference is taken before the old one is released.
  void reset(T* operand = nullptr) {
    T* old = operand_;
    KivEnvI* oldEnv = env_;
    take(operand);
    if (old != nullptr) KivReleaseOperand(oldEnv, old);
  }
  // Gives the reference up without releasing: the count stays raised, for a holder that counts
  // it from now on.
  [[nodiscard]] T* release() noexcept {
    T* operand = operand_;
    operand_ = nullptr;
    env_ = nullptr;
    return operand;
  }
  // Lowers the count again without the release step: an operand nobody else counts stays alive
  // (a copy that the environment's copy table still names, dropped by a folding clone).
  void letGo() noexcept {
    if (operand_ != nullptr) operand_->decrementReferenceCount();
    operand_ = nullptr;
    env_ = nullptr;
  }

private:
  void take(T* operand) {
    operand_ = operand;
    env_ = nullptr;
    if (operand == nullptr) return;
    operand->incrementReferenceCount();
    env_ = operand->getEnv();
  }
  void drop() {
    if (operand_ != nullptr) KivReleaseOperand(env_, operand_);
  }

  T* operand_ = nullptr;
  // Kept apart: the operand may already be gone when the environment ends.
  KivEnvI* env_ = nullptr;
};

// The reference a node holds on an operand that is not counted (a member constraint of a logical
// constraint: holding it does not change its count, ending the holder does not end it). Same shape
// as KivOperandRef, so that one node template serves counted and uncounted operands.
template <class T>
class KivMemberRef {
public:
  KivMemberRef() noexcept = default;
  explicit KivMemberRef(T* operand) noexcept : operand_(operand) {}

  T* get() const noexcept { return operand_; }
  T* operator->() const noexcept { return operand_; }
  operator T*() const noexcept { return operand_; }

  // Nothing to give back: the operand is forgotten.
  void letGo() noexcept { operand_ = nullptr; }

private:
  T* operand_ = nullptr;
};
