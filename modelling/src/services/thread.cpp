/*
 * Records which thread constructed the object; the first thread's run does nothing.
 */
#include "kiv/thread.h"

KivThread::KivThread() : thread_(std::this_thread::get_id()) {}
KivThread::~KivThread() = default;

FirstKivThread::~FirstKivThread() = default;
void FirstKivThread::run() {}
