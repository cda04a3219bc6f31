/*
 * Each thread's due time lives in one thread-local; a scope saves and restores it.
 */
#include "SendAt.h"

namespace {

thread_local int64_t DueNs = NotStamped;

} // namespace

int64_t CurrentDueNs() { return DueNs; }

TSendAtScope::TSendAtScope(int64_t Due) : FOuter(DueNs) { DueNs = Due; }

TSendAtScope::~TSendAtScope() { DueNs = FOuter; }
