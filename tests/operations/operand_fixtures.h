#pragma once
// Operands for the operation tests: images holding given elements and value operands.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "engine/core/raise_status.h"
#include "operands/image_operand.h"
#include "operands/operand.h"
#include "operations/operation_families.h"
#include "tests/support/images.h"

namespace ozotest {

inline OZO_Rect SourceFrame(int k) { return {0, 45 + 135 * k, 120, 135 + 135 * k}; }
inline const OZO_Rect kDestinationFrame{200, 45, 320, 135};

// An image operand of the type holding the elements (all planes, one after the other).
template <class T>
std::unique_ptr<OZO_ImgDoc> ImageOperand(int type, int w, int h, const std::vector<T>& elements, int id = 3,
                                         const std::string& name = "cells") {
    auto model = MakeImage<T>(type, w, h, elements);
    auto op = std::make_unique<OZO_ImgDoc>(SourceFrame(0), *model);
    op->AssignId(id);
    op->SetName(name);
    uint8_t* pixels = op->Image()->store->Pin();
    std::memcpy(pixels, elements.data(), elements.size() * sizeof(T));
    op->Image()->store->Unpin();
    op->Image()->PixelsChanged();
    return op;
}

inline std::unique_ptr<OZO_ValDoc> ValueOperand(const OZOengine::PixelValue& v, int id = 5) {
    auto op = std::make_unique<OZO_ValDoc>(id, v, SourceFrame(1));
    op->SetOwnerId(id);
    op->SetName("v" + std::to_string(id));
    return op;
}

// The operation of the code bound to the sources, its destination 12 on kDestinationFrame.
inline std::unique_ptr<OZO_Oper> BoundOperation(int code, const std::vector<OZO_Operand*>& sources) {
    std::unique_ptr<OZO_Oper> op(CreateOperation(code));
    for (size_t k = 0; k < sources.size(); ++k) {
        op->AddSource(sources[k]);
        op->AddSourceId(sources[k] ? sources[k]->Id() : -1);
        op->sourceFrames.push_back(sources[k] ? sources[k]->Frame() : SourceFrame(int(k)));
    }
    op->AddDestinationId(12);
    op->destinationFrames.push_back(kDestinationFrame);
    return op;
}

// The status creating the destinations throws, 0 when none.
inline int CreationStatus(OZO_Oper& op) { return StatusOf([&] { op.CreateDestinations(); }); }

// The status of the run as the step reports it: what Execute returns, or the status it raises.
inline int ExecutionStatus(OZO_Oper& op) {
    try {
        return op.Execute();
    } catch (const OZOengine::RaisedStatus& raised) {
        return raised.Status();
    }
}

inline OZO_ImgOpd& DestinationImage(OZO_Oper& op) { return *static_cast<OZO_ImgOpd*>(op.destinations.at(0)); }

}  // namespace ozotest
