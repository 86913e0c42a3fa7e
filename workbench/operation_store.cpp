/*
 * Keeps the executed operations in a list of owning pointers, where an operation's address is its
 * position and erasing its entry deletes it. Searches go through the list from the oldest
 * operation.
 */
#include "workbench/operation_store.h"

#include <algorithm>

OZO_OperStore::~OZO_OperStore() { RemoveAll(); }

OZO_OperStore::Position OZO_OperStore::Add(OZO_Oper* op) {
    operations.emplace_back(op);
    return op;
}

// The position is compared with the stored addresses and not dereferenced, so an operation held
// elsewhere just gives false.
bool OZO_OperStore::Remove(Position position) {
    const auto it = std::find_if(operations.begin(), operations.end(),
                                 [position](const auto& stored) { return stored.get() == position; });
    if (it == operations.end()) return false;
    operations.erase(it);
    return true;
}

void OZO_OperStore::RemoveAll() {
    // Newest first, as the operations were made.
    while (!operations.empty()) operations.pop_back();
}

bool OZO_OperStore::Contains(Position position) const {
    return position && std::any_of(operations.begin(), operations.end(),
                                   [position](const auto& stored) { return stored.get() == position; });
}

OZO_Oper* OZO_OperStore::FindByOperandId(int id) const {
    for (const auto& op : operations) {
        // When several operations list the same id, the one added first is returned.
        if (std::find(op->destinationIds.begin(), op->destinationIds.end(), id) != op->destinationIds.end()) {
            return op.get();
        }
    }
    return nullptr;
}

OZO_Oper* OZO_OperStore::FindByOperand(const OZO_Operand* operand) const {
    return operand ? FindByOperandId(operand->id) : nullptr;
}
