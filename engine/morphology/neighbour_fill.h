#pragma once
// Filling a mask from its neighbours: layer by layer from the mask's edge inward, every pixel takes
// the value that wins a weighted vote among its known 8-neighbours (1 for an edge neighbour,
// sqrt(2) / 2 for a diagonal one). Pure functions over plain buffers: no lock, no state.
#include <cstdint>
#include <cstring>

#include "engine/morphology/mask_layers.h"

namespace OZOengine {

// Weights of the neighbour ring up-left, up, up-right, right, down-right, down, down-left, left.
constexpr double kNeighbourVoteWeights[8] = {0.7071067811865476, 1.0, 0.7071067811865476, 1.0,
                                             0.7071067811865476, 1.0, 0.7071067811865476, 1.0};

// The value voted for at one pixel: values at `value`, marks at `mark` (padded with the stride);
// a neighbour is known when its mark is below `known`. Equal values add their weights; the largest
// sum wins and, among equal sums, the value met first. False when no neighbour is known.
template <class T>
bool NeighbourVote(const T* value, const uint8_t* mark, uint8_t known, int64_t stride, T& winner) {
    const int64_t ring[8] = {-stride - 1, -stride, -stride + 1, 1, stride + 1, stride, stride - 1, -1};
    T values[8];
    double weights[8];
    int entries = 0;
    for (int j = 0; j < 8; ++j) {
        if (mark[ring[j]] >= known) continue;
        const T v = value[ring[j]];
        int e = 0;
        while (e < entries && !(values[e] == v)) ++e;
        if (e == entries) {
            values[entries] = v;
            weights[entries++] = kNeighbourVoteWeights[j];
        } else {
            weights[e] += kNeighbourVoteWeights[j];
        }
    }
    if (entries == 0) return false;
    int best = 0;
    for (int e = 1; e < entries; ++e)
        if (weights[e] > weights[best]) best = e;
    winner = values[best];
    return true;
}

// The destination is the source with every layer 1 .. L voted in order, once. The caller has made
// sure the image is at least 2 pixels wide and high when the mask is not empty (2011 otherwise).
template <class T>
int FillMaskWithNeighboursKernel(const T* source, int height, int width, const MaskLayers& layers, T* destination) {
    const size_t bytes = sizeof(T) * size_t(int64_t(width) * height);
    if (layers.count == 0) {
        std::memcpy(destination, source, bytes);
        return 0;
    }
    // The padded copies first: when their memory cannot be had, the destination is as it was.
    MirroredPlane<T> values;
    MirroredPlane<uint8_t> marks;
    if (const int status = values.Fill(source, height, width, 1)) return status;
    if (const int status = marks.Fill(layers.index.get(), height, width, 1)) return status;
    std::memcpy(destination, source, bytes);
    for (int k = 1; k <= layers.count; ++k) {
        ForEachLayerPixel(layers, k, [&](int64_t i) {
            T v;
            if (!NeighbourVote(values.At(i), marks.At(i), uint8_t(k), values.stride, v)) return;
            destination[i] = v;
            values.Write(i, v);
        });
    }
    return 0;
}

}  // namespace OZOengine
