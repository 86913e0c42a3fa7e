#pragma once
#include <cstdint>
#include <span>

// What kind of operation a code is; only the save and sub-image selection values steer anything.
enum OperationCategory : int32_t {
    CategoryNone = 0,
    CategoryOpenFile = 1,
    CategoryReplaceFile = 2,
    CategorySaveFile = 3,
    CategoryUnaryImage = 4,
    CategoryImageStatistic = 5,
    CategorySetValue = 6,
    CategoryTwoSources = 7,
    CategoryKernelMorphology = 8,
    CategoryTypeConversion = 9,
    CategorySelectSubimage = 10,
    CategoryThreeSources = 11,
    CategoryFileList = 12,
    CategoryConditional = 13,
};

// One operation code's name, operand counts and diagram icons; copied whole into every operation.
struct OperationDescriptor {
    int32_t code;
    char name[64];
    int32_t category;
    int32_t sourceCount;
    int32_t destinationCount;
    int32_t iconCount;
    int32_t iconIds[4];
    char iconLabels[4][64];
};

// Every code 0..222 once, code 0 first.
std::span<const OperationDescriptor> OperationDescriptorTable();

// The first record with this code, else the first record (code 0).
const OperationDescriptor& LookupOperationDescriptor(int code);
