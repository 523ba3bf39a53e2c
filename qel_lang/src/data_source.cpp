#include "kivqel/data_source.h"

#include "kiv/env.h"

KIV_RTTI_DEFINE(KivQelDataSourceI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDataFileReaderI, KivQelDataSourceI)

KivQelDataSourceI::KivQelDataSourceI(KivEnvI* env, const char* name)
    : KivRttiEnvObjectI(env), name_(env->copyString(name != nullptr ? name : "")) {}

KivQelDataSourceI::~KivQelDataSourceI() = default;

KivQelDataFileReaderI::KivQelDataFileReaderI(KivEnvI* env, const char* fileName) : KivQelDataSourceI(env, fileName) {}

KivQelDataFileReaderI::~KivQelDataFileReaderI() = default;
