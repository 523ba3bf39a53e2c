#include "kivqel/private/initializer.h"

#include "kivqel/location.h"

KIV_RTTI_DEFINE(KivQelInitializer, KivRttiEnvObjectI)

KivQelInitializer::KivQelInitializer(KivEnvI* env, const KivQelType* type)
    : KivQelInitializer(env, type, &KivQelUnknownLocation) {}

KivQelInitializer::KivQelInitializer(KivEnvI* env, const KivQelType* type, const KivQelLocationI* location)
    : KivRttiEnvObjectI(env), type_(type), location_(location != nullptr ? location : &KivQelUnknownLocation) {}

KivQelInitializer::~KivQelInitializer() = default;

void KivQelInitializer::initialize(KivQelValue& out) {
  if (!location_->isUnknown()) out.setLocation(location_);
}

void KivQelInitializer::release() {}

KivQelValue& KivQelInitializer::evaluate(KivQelValue& out) {
  // Releases and clears the busy mark on every way out.
  struct Busy {
    KivQelInitializer* self;
    explicit Busy(KivQelInitializer* s) : self(s) { self->busy_ = 1; }
    ~Busy() {
      self->release();
      self->busy_ = 0;
    }
  } busy(this);
  out = KivQelValue();
  out.setKind(KivQelValue::Object);
  initialize(out);
  out.setType(type_);
  return out;
}
