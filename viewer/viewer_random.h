#pragma once
#include <cstdint>

// The C library's classic generator: values 0 .. 32767, from its unseeded state or a seed.
class ViewerRandom {
public:
    explicit ViewerRandom(uint32_t seed = 1) : state_(seed) {}
    int Next();

private:
    uint32_t state_ = 1;
};
// The viewer's one generator, for window places and grain-size test lines: never seeded, so every
// viewer opens at the same place.
int ViewerRand();
// That generator itself, to reseed or replace it.
ViewerRandom& ViewerGenerator();
