// The operand store's indexes against a plain model of the list: a vector kept in the order the
// store's contract gives (each operand before the first one at or right of its left edge), searched
// from the front.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "operands/operand_store.h"

namespace {

struct Model {
    std::vector<OZO_Operand*> order;

    void Add(OZO_Operand* op) {
        const auto at = std::find_if(order.begin(), order.end(),
                                     [&](const OZO_Operand* o) { return o->Frame().left >= op->Frame().left; });
        order.insert(at, op);
    }
    void Remove(OZO_Operand* op) { order.erase(std::find(order.begin(), order.end(), op)); }
    OZO_Operand* Find(int id) const {
        for (OZO_Operand* o : order)
            if (o->Id() == id) return o;
        return nullptr;
    }
};

std::unique_ptr<OZO_Operand> Made(int id, int left) {
    auto op = std::make_unique<OZO_Operand>(OZO_Rect{left, 45, left + 120, 135});
    op->AssignId(id);
    return op;
}

void ExpectSameAsModel(const OZO_OpdStore& store, const Model& model, int maxId, int round) {
    std::vector<OZO_Operand*> order;
    for (const auto& o : store.Operands()) order.push_back(o.get());
    ASSERT_EQ(order, model.order) << "round " << round;
    for (int id = 0; id <= maxId + 1; ++id) EXPECT_EQ(store.FindById(id), model.Find(id)) << "round " << round << ", id " << id;
}

// Adds and removes in a random order, with left edges that repeat (several operands in a column) and
// ids that repeat (as a malformed project may give them); the ordering, the search by id and the
// removals stay those of the list walked from the front.
TEST(OperandStoreIndex, AddingFindingAndRemovingAgreeWithTheListWalkedFromTheFront) {
    std::mt19937 random(54);
    OZO_OpdStore store;
    Model model;
    std::vector<OZO_OpdStore::Handle> handles;
    const int maxId = 40;
    for (int round = 0; round < 600; ++round) {
        const bool remove = !handles.empty() && random() % 3 == 0;
        if (remove) {
            const size_t k = random() % handles.size();
            OZO_Operand* op = handles[k].lock().get();
            model.Remove(op);
            EXPECT_TRUE(store.RemoveOperand(handles[k]));
            // Gone already: refused.
            EXPECT_FALSE(store.RemoveOperand(handles[k]));
            handles.erase(handles.begin() + long(k));
        } else {
            auto op = Made(int(random() % maxId) + 1, 60 + 180 * int(random() % 8));
            model.Add(op.get());
            handles.push_back(store.AddOperand(std::move(op)));
        }
        ExpectSameAsModel(store, model, maxId, round);
        if (HasFatalFailure()) return;
    }
    store.RemoveAll();
    EXPECT_TRUE(store.Operands().empty());
    EXPECT_EQ(store.FindById(1), nullptr);
    // Empty again, the store indexes afresh.
    store.AddOperand(Made(3, 240));
    store.AddOperand(Made(4, 60));
    ASSERT_NE(store.FindById(3), nullptr);
    EXPECT_EQ(store.FindById(3)->Frame().left, 240);
    EXPECT_EQ(store.Operands().front()->Id(), 4);
}

// Clearing the marks reaches every marked operand, however and whenever it was marked: before it was
// added, twice over, next to an unmarked one set to false, after a marked one left the store.
TEST(OperandStoreIndex, ClearingMarksReachesEveryMarkedOperand) {
    OZO_OpdStore store;
    auto early = Made(1, 60);
    early->Mark(true);
    OZO_Operand* first = early.get();
    store.AddOperand(std::move(early));
    OZO_Operand* second = store.AddOperand(Made(2, 240)).lock().get();
    store.ClearMarks();
    EXPECT_FALSE(first->Marked());

    second->Mark(true);
    second->Mark(true);
    first->Mark(false);
    store.ClearMarks();
    EXPECT_FALSE(second->Marked());

    const OZO_OpdStore::Handle third = store.AddOperand(Made(3, 420));
    third.lock()->Mark(true);
    EXPECT_TRUE(store.RemoveOperand(third));
    first->Mark(true);
    first->Mark(false);
    second->Mark(true);
    store.ClearMarks();
    EXPECT_FALSE(second->Marked());

    // An operand outside the store keeps its mark; once added, a clear takes it.
    auto outside = Made(9, 60);
    outside->Mark(true);
    store.ClearMarks();
    EXPECT_TRUE(outside->Marked());
    OZO_Operand* late = store.AddOperand(std::move(outside)).lock().get();
    store.ClearMarks();
    EXPECT_FALSE(late->Marked());
}

}  // namespace
