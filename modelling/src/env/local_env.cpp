#include "kiv/local_env.h"

#include "kiv/env.h"
#include "kiv/env_id_table.h"

KivLocalEnvI::~KivLocalEnvI() = default;

KivInt KivLocalEnvI::newId(KivExtractableI* extractable) { return env_->getIdTable()->newId(extractable); }

void KivLocalEnvI::hook1() {}
void KivLocalEnvI::hook2() {}
void KivLocalEnvI::hook3() {}

void KivLocalEnvI::releaseId(KivInt id) { env_->getIdTable()->releaseId(id); }

void KivLocalEnvI::reportOverwrite(void*) {}

KivLocalEnvAside::KivLocalEnvAside(KivEnvI* env) : env_(env), saved_(env->localEnv) { env_->localEnv = nullptr; }
KivLocalEnvAside::~KivLocalEnvAside() { env_->localEnv = saved_; }
