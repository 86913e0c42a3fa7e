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
// The viewer's one generator, for the first viewer's place and grain-size test lines: never seeded,
// so a fresh viewer gives the same numbers.
int ViewerRand();
// That generator itself, to reseed or replace it.
ViewerRandom& ViewerGenerator();
