// The default bodies of the slot table's NONE and CLASS rows, and the check that every class
// overrides exactly where its row says.
#include <type_traits>

#include "engine/images.h"

namespace OZOengine {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define OZO_DEFAULT_BODY_NONE(Cls, Ret, Name, Params, Qual, Dflt) \
    Ret Cls::Name Params OZO_SLOT_QUAL_##Qual { return Dflt; }
#define OZO_DEFAULT_BODY_CLASS OZO_DEFAULT_BODY_NONE
#define OZO_DEFAULT_BODY_TYPE(...)
#define OZO_DEFAULT_BODY_BODY(...)
#define OZO_DEFAULT_BODY(Cls, Attr, Ret, Name, Params, Qual, Dflt, Via, Types) \
    OZO_DEFAULT_BODY_##Via(Cls, Ret, Name, Params, Qual, Dflt)
OZO_SLOT_TABLE(OZO_DEFAULT_BODY)

#pragma GCC diagnostic pop

namespace {

template <class M>
struct MemberOwner;
template <class C, class F>
struct MemberOwner<F C::*> {
    using type = C;
};

// A class below the declarer overrides a slot exactly when the slot's row lists the class's type as
// CLASS or BODY: a TYPE or NONE slot is never overridden, a listed body is never forgotten.
template <class Slot, int Code, class Getter>
constexpr bool OverriddenWhereListed(const Getter& getter) {
    using Img = ImageClassOf<Code>;
    if constexpr (!std::is_base_of_v<typename Slot::Declarer, Img>) {
        return !HasType(Slot::types, Code);
    } else {
        using Owner = typename MemberOwner<decltype(getter.template operator()<Img>())>::type;
        constexpr bool overridden = !std::is_same_v<Owner, typename Slot::Declarer>;
        constexpr bool listed =
            (Slot::via == SlotVia::CLASS || Slot::via == SlotVia::BODY) && HasType(Slot::types, Code);
        return overridden == listed;
    }
}

template <class Slot, class Getter>
constexpr bool OverriddenWhereListedOnEveryType(const Getter& getter) {
    return OverriddenWhereListed<Slot, IMG_BINARY>(getter) && OverriddenWhereListed<Slot, IMG_GREY8>(getter) &&
           OverriddenWhereListed<Slot, IMG_GREY16>(getter) && OverriddenWhereListed<Slot, IMG_RGB24>(getter) &&
           OverriddenWhereListed<Slot, IMG_UINT32>(getter) && OverriddenWhereListed<Slot, IMG_FLOAT>(getter) &&
           OverriddenWhereListed<Slot, IMG_DOUBLE>(getter) && OverriddenWhereListed<Slot, IMG_COMPLEX>(getter) &&
           OverriddenWhereListed<Slot, IMG_SPECTRUM>(getter);
}

#define OZO_CHECK_SLOT(Cls, Attr, Ret, Name, Params, Qual, Dflt, Via, Types)                              \
    static_assert(OverriddenWhereListedOnEveryType<slot::Name>([]<class Img>() { return &Img::Name; }), \
                  #Name ": a class overrides it where its row lists no body, or lacks a body its row lists");
OZO_SLOT_TABLE(OZO_CHECK_SLOT)

}  // namespace

}  // namespace OZOengine
