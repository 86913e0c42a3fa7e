/*
 * Steps a shared linear congruential state that wraps modulo 2^32.
 */
#include "viewer/viewer_random.h"

int ViewerRandom::Next() {
    state_ = state_ * 214013u + 2531011u;
    // Seed 1 gives state 2745024, hence 41.
    return int((state_ >> 16) & 0x7FFF);
}

ViewerRandom& ViewerGenerator() {
    static ViewerRandom generator;
    return generator;
}

int ViewerRand() { return ViewerGenerator().Next(); }
