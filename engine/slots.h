#pragma once
// What follows from the slot table: the declarations in the declaring classes, one descriptor per
// slot (slot::Name), and DispatchSlot, which runs a slot's one body for the types its row lists.
#include <memory>
#include <string>

#include "engine/core/image_types.h"
#include "engine/core/pixel_types.h"
#include "engine/core/pixel_value.h"
#include "engine/core/status_codes.h"
#include "engine/image_cache.h"
#include "engine/morphology/object_record.h"
#include "engine/slot_table.h"

namespace OZOengine {

class OZO_BasicImage;
class OZO_Image;
class OZO_IntImage;
class OZO_1dHist;
class OZO_2dHist1;

enum class SlotVia { NONE, TYPE, CLASS, BODY };

#define OZO_SLOT_ATTR_ND [[nodiscard]]
#define OZO_SLOT_ATTR_NA
#define OZO_SLOT_QUAL_const const
#define OZO_SLOT_QUAL__

// Declares a slot of the table in its declaring class (used inside the class body).
#define OZO_DECLARE_SLOT(Cls, Attr, Ret, Name, Params, Qual, Dflt, Via, Types) \
    OZO_SLOT_ATTR_##Attr virtual Ret Name Params OZO_SLOT_QUAL_##Qual;

namespace slot {

#define OZO_SLOT_DESCRIPTOR(Cls, Attr, Ret, Name, Params, Qual, Dflt, Via, Types)                            \
    struct Name {                                                                                            \
        using Declarer = Cls;                                                                                \
        using Result = Ret;                                                                                  \
        static constexpr const char* name = #Name;                                                           \
        static constexpr TypeSet types = Types;                                                              \
        static constexpr SlotVia via = SlotVia::Via;                                                         \
        static Ret DefaultAnswer() { return Dflt; }                                                          \
        static_assert((via == SlotVia::TYPE || via == SlotVia::CLASS) == (types != T_NONE) || via == SlotVia::BODY, \
                      #Name ": TYPE and CLASS rows list their types, NONE rows none");                       \
    };
OZO_SLOT_TABLE(OZO_SLOT_DESCRIPTOR)
#undef OZO_SLOT_DESCRIPTOR

}  // namespace slot

// Runs a TYPE slot: body(PixelType<code>{}) for the image's type when the slot's row lists it, the
// row's default answer for any other type. The only place a slot looks at the type code.
template <class Slot, class Image, class Body>
typename Slot::Result DispatchSlot(Image& image, Body&& body) {
    static_assert(Slot::via == SlotVia::TYPE, "only TYPE rows are dispatched");
    using Result = typename Slot::Result;
    return VisitPixelType(
        image.TypeCode(),
        [&](auto type) -> Result {
            if constexpr (HasType(Slot::types, decltype(type)::code)) return body(type);
            else return Slot::DefaultAnswer();
        },
        []() -> Result { return Slot::DefaultAnswer(); });
}

}  // namespace OZOengine
