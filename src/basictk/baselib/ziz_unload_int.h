// The parts of zizBaseUnload (ziz_base.h) that other files of the base
// library hold.
#pragma once

void zizStringRelease();     // the string lock and the shared empty texts
void zizStaticsRelease();    // the statics lock
void zizTrapRelease();       // the trap stacks' key, with the calling thread's stack
void thrMutexListRelease();  // the list of locks, once the locks above went
