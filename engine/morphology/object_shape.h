#pragma once
#include "engine/morphology/object_record.h"

namespace OZOengine {

// Fills the ellipse of one record (moments, eigenvalues and vectors, semi-axes) once; a record of
// area 0 keeps axes 0 and stays not done.
void ComputeObjectShape(ObjectRecord& record);

}  // namespace OZOengine
