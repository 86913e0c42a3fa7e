// The walk over every catalogue row: the commands and the menus that carry them, the engine slots
// behind the menu entries, the descriptors against the design's table, and each row's record.
#include "operations/catalogue/operation_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/pixel_types.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/slots.h"
#include "operands/context_menu.h"
#include "operands/project_text.h"
#include "operations/operation_families.h"
#include "workbench/command_table.h"

// The row field for "no engine slot": every type.
namespace OZOengine::slot {
struct _ {
    // With every bit set, a row without a slot leaves nothing in offered & ~served, so the type
    // check below passes for it whatever its menus carry.
    static constexpr TypeSet types = ~TypeSet(0);
};
}  // namespace OZOengine::slot

namespace {

using OZOengine::TypeSet;

// The design's descriptor table, copied from it, one record per code.
const OperationDescriptor kDesignDescriptors[] = {
#include "tests/workbench/design_descriptors.inc"
};

// The engine types of a menu mask (the complex bit covers the complex and spectrum types).
TypeSet EngineTypes(unsigned menuTypes) {
    TypeSet out = 0;
    for (int type = 1; type <= 8; ++type) {
        if (menuTypes & offer::ImageTypeBit(type)) out |= OZOengine::TypeBit(type);
    }
    // The loop stops at 8, so type 9 has to be added from the complex bit here; without this line
    // a complex offer would never be checked against a slot's support for type 9.
    if (menuTypes & offer::CPX) out |= OZOengine::TypeBit(9);
    return out;
}

// The types each engine slot of a row serves.
std::map<int, TypeSet> SlotTypesByCode() {
    std::map<int, TypeSet> out;
// Only code and slotName are used, and the trailing dots swallow the fields after them. Each
// included row expands to one assignment, so a slot name that is not declared in OZOengine::slot
// with a types member stops the build rather than failing a test.
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, \
                          commands, sources, record, slotName, ...)                                              \
    out[code] = OZOengine::slot::slotName::types;
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
    return out;
}

// Walks popups recursively and adds typeBit to each command's mask, so calls for several menus
// build up one map. Separators are skipped, and a popup contributes its children but not an id of
// its own.
void CollectIds(const MenuNode& node, unsigned typeBit, std::map<int, unsigned>& offered, int& items) {
    for (const MenuNode& item : node.items) {
        if (item.IsPopup()) {
            CollectIds(item, typeBit, offered, items);
        } else if (!item.separator) {
            offered[item.id] |= typeBit;
            // Counts entries, not distinct ids: a command listed twice in a menu counts twice but
            // sets its bit once.
            ++items;
        }
    }
}

void CollectIds(int resource, unsigned typeBit, std::map<int, unsigned>& offered) {
    int items = 0;
    CollectIds(LoadMenuResource(resource), typeBit, offered, items);
    // An empty menu would otherwise add nothing and look the same as one whose commands are not
    // offered.
    EXPECT_GT(items, 0) << "menu " << resource;
}

// Every command of the operand menus with the types whose menus carry it (VAL for the value menus).
std::map<int, unsigned> MenuOffers() {
    std::map<int, unsigned> offered;
    for (int type = 1; type <= 9; ++type) {
        // Both menus of a type set the same bit, so the mask tells which types offer a command but
        // not which of the two menus carries it.
        CollectIds(ImageOperationsMenuId(type), offer::ImageTypeBit(type), offered);
        CollectIds(ImageInsertAfterMenuId(type), offer::ImageTypeBit(type), offered);
    }
    CollectIds(menu_ids::kValueOperations, offer::VAL, offered);
    CollectIds(menu_ids::kValueInsertAfter, offer::VAL, offered);
    CollectIds(menu_ids::kInsertInputBefore, offer::VAL, offered);
    return offered;
}

// Command id -> code as the rows give it; an id given twice is a failure.
std::map<int, int> CommandCodes() {
    std::map<int, int> out;
    for (const OperationRow& row : OperationCatalogue()) {
        for (const CommandOffer& c : row.commands) {
            // Id 0 marks an offer without a command. Were it kept, the second such offer would be
            // reported as a duplicate.
            if (c.id == 0) continue;
            // emplace leaves an existing entry alone, so on a duplicate the message can name both
            // the code stored first and the one now refused.
            const auto [it, fresh] = out.emplace(c.id, row.descriptor.code);
            EXPECT_TRUE(fresh) << "command " << c.id << " arms codes " << it->second << " and " << row.descriptor.code;
        }
    }
    return out;
}

bool Unbuilt(const OperationRow& row) {
    return row.shape == OperationShape::SHELL || row.shape == OperationShape::OWN_SHELL;
}

TEST(OperationCatalogue, EveryCommandArmsOneCodeAndTheLookupsAgree) {
    const std::map<int, int> commands = CommandCodes();
    std::set<int> codes;
    for (const auto& [id, code] : commands) {
        // The map already makes ids unique; this makes codes unique too, which the reverse lookup
        // from code to command below depends on.
        EXPECT_TRUE(codes.insert(code).second) << "code " << code << " armed twice";
        EXPECT_EQ(CatalogueCodeForCommand(id), code) << id;
        EXPECT_EQ(OperationCodeForCommand(id), code) << id;
        EXPECT_EQ(RouteCommand(id).handler, ViewHandler::Operation) << id;
        EXPECT_EQ(CommandForOperationCode(code), id) << code;
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        ASSERT_NE(op, nullptr) << "command " << id << " arms code " << code << ", which has no class";
    }
    // The ranges the view searches are the same commands, sorted and disjoint.
    std::map<int, int> fromRanges;
    // Starting at -1 lets the first range begin at 0. The strict comparison then rejects overlap:
    // after a range ending at 14, the next may start at 15 but not at 14.
    int previousLast = -1;
    for (const OperationCommandRange& r : OperationCommandRanges()) {
        EXPECT_GT(r.firstId, previousLast);
        EXPECT_LE(r.firstId, r.lastId);
        previousLast = r.lastId;
        // Within a range ids and codes rise together: firstId 100, lastId 102 and firstCode 7 give
        // 100 to 7, 101 to 8 and 102 to 9. A gap in either sequence therefore needs a new range.
        for (int id = r.firstId; id <= r.lastId; ++id) fromRanges[id] = r.firstCode + (id - r.firstId);
    }
    // Comparing whole maps catches a command the ranges miss as well as an id they cover that no
    // row has.
    EXPECT_EQ(fromRanges, commands);
}

TEST(OperationCatalogue, MenusOfferEachCommandOnExactlyItsRowsTypes) {
    const std::map<int, int> commands = CommandCodes();
    const std::map<int, unsigned> menus = MenuOffers();
    // Every item of an operand menu arms an operation or is a command the view routes itself.
    for (const auto& [id, types] : menus) {
        if (!commands.count(id)) {
            EXPECT_NE(RouteCommand(id).handler, ViewHandler::None) << "menu command " << id << " goes nowhere";
        }
    }
    for (const OperationRow& row : OperationCatalogue()) {
        for (const CommandOffer& c : row.commands) {
            if (c.id == 0) continue;
            const auto it = menus.find(c.id);
            // A command found in no menu counts as mask 0. The masks must be equal, so a type
            // offered only by the menu fails just like one named only by the row.
            EXPECT_EQ(it == menus.end() ? 0u : it->second, c.types)
                << "command " << c.id << " (code " << row.descriptor.code << ")";
            if (c.types == 0) {
                EXPECT_EQ(it, menus.end());
            }
        }
    }
}

TEST(OperationCatalogue, MenusOfferOperationsOnlyOnTypesTheirEngineSlotServes) {
    const std::map<int, TypeSet> slotTypes = SlotTypesByCode();
    for (const OperationRow& row : OperationCatalogue()) {
        // at() throws when a code has no entry, so a row cannot slip through with an empty type
        // set.
        const TypeSet served = slotTypes.at(row.descriptor.code);
        for (const CommandOffer& c : row.commands) {
            const TypeSet offered = EngineTypes(c.types & offer::ALL);
            // Leaves the types offered but not served: offering types 1 and 2 on a slot that
            // serves only 1 leaves the bit of type 2, and the check fails.
            EXPECT_EQ(offered & ~served, 0u) << "command " << c.id << " offers code " << row.descriptor.code
                                             << " on types its slot " << row.slot << " answers 7 for";
        }
        if (row.shape == OperationShape::PLAIN) {
            EXPECT_NE(served, 0u) << row.descriptor.code;
        }
    }
}

TEST(OperationCatalogue, DescriptorsEqualTheDesignTable) {
    const auto table = OperationDescriptorTable();
    // The loop indexes all three lists by the same i, so their sizes must match before it starts.
    // It also makes the order of the rows part of the check.
    ASSERT_EQ(table.size(), std::size(kDesignDescriptors));
    ASSERT_EQ(OperationCatalogue().size(), std::size(kDesignDescriptors));
    for (size_t i = 0; i < table.size(); ++i) {
        const OperationDescriptor& want = kDesignDescriptors[i];
        for (const OperationDescriptor* got : {&table[i], &OperationCatalogue()[i].descriptor}) {
            SCOPED_TRACE(want.code);
            EXPECT_EQ(got->code, want.code);
            EXPECT_STREQ(got->name, want.name);
            EXPECT_EQ(got->category, want.category);
            EXPECT_EQ(got->sourceCount, want.sourceCount);
            EXPECT_EQ(got->destinationCount, want.destinationCount);
            EXPECT_EQ(got->iconCount, want.iconCount);
            // All four icon places are compared, whatever iconCount says, so unused places must
            // agree with the design too. EXPECT_STREQ accepts a null label only against another
            // null.
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(got->iconIds[k], want.iconIds[k]);
                EXPECT_STREQ(got->iconLabels[k], want.iconLabels[k]);
            }
        }
        // Comparing addresses shows that the lookup returns the table's own entry. If two entries
        // shared a code, one of them would fail here.
        EXPECT_EQ(&LookupOperationDescriptor(want.code), &table[i]);
    }
}

// The record a row's fields describe, with a distinct number per line.
TextLines RecordFromRow(const OperationRow& row) {
    TextLines lines;
    // The first number written is 6, then 19, 32 and so on, so two number fields swapped while
    // reading or writing show up as a difference.
    int number = -7;
    for (const RecordField& f : RecordFields(row)) {
        if (f.key == "OpCode") {
            lines.push_back(MakeIntElement(f.key, row.descriptor.code));
        } else if (f.kind == RecordField::NUMBER) {
            lines.push_back(MakeIntElement(f.key, number += 13));
        } else if (f.key == "OpdVal") {
            lines.push_back(MakeTextElement(f.key, "2.5"));
        } else if (f.kind == RecordField::TEXT) {
            // The space in the path shows whether text survives the round trip whole.
            lines.push_back(MakeTextElement(f.key, "/data/plate 1.tif"));
        } else {
            TextLines block;
            WrapBlock(f.key, {"/data/plate 1.tif", "/data/plate 2.tif"}, block);
            lines.insert(lines.end(), block.begin(), block.end());
        }
    }
    return lines;
}

TEST(OperationCatalogue, EveryRowsRecordWritesReadsBackAndWritesTheSame) {
    for (const OperationRow& row : OperationCatalogue()) {
        const int code = row.descriptor.code;
        SCOPED_TRACE(code);
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        // A row of this shape must have neither a class nor record fields, and there is nothing
        // further to test on it.
        if (row.shape == OperationShape::NONE) {
            EXPECT_EQ(op, nullptr);
            EXPECT_TRUE(RecordFields(row).empty());
            continue;
        }
        ASSERT_NE(op, nullptr);
        // Compares with the Itanium C++ ABI's type name, the name's length followed by the name:
        // OZO_icopyOp gives "11OZO_icopyOp". This holds for classes outside any namespace, built
        // with GCC or Clang.
        EXPECT_EQ(typeid(*op).name(), std::to_string(std::strlen(row.className)) + row.className);
        const TextLines lines = RecordFromRow(row);
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(op->ReadRecord(lines), 0);
        op->WriteRecord();
        EXPECT_EQ(op->recordLines, lines);
        // A second, fresh object reads what the first one wrote, so the result cannot depend on
        // state left in the first.
        std::unique_ptr<OZO_Oper> again(CreateOperation(code));
        ASSERT_EQ(again->ReadRecord(op->recordLines), 0);
        again->WriteRecord();
        EXPECT_EQ(again->recordLines, lines);
        // Cursor ids: one per source after the first.
        const int n = row.descriptor.sourceCount;
        // The count is clamped to 0..3 to keep the iterator range valid: no source gives -1 and so
        // 0, three sources give 2, and five would give 3.
        const std::vector<int> cursors(row.cursors.begin(), row.cursors.begin() + std::max(0, std::min(n - 1, 3)));
        if (n >= 2) {
            EXPECT_EQ(op->cursorIds, cursors);
        }
    }
}

// The rows still unbuilt, listed from the catalogue: creating their destination refuses with 7 and
// makes nothing; the sub-image selection also refuses to start its selection.
TEST(OperationCatalogue, UnbuiltRowsRefuseWithoutMakingDestinations) {
    std::vector<int> unbuilt;
    for (const OperationRow& row : OperationCatalogue()) {
        if (!Unbuilt(row)) continue;
        const int code = row.descriptor.code;
        unbuilt.push_back(code);
        SCOPED_TRACE(code);
        std::unique_ptr<OZO_Oper> op(CreateOperation(code));
        ASSERT_NE(op, nullptr);
        if (row.descriptor.category == CategorySelectSubimage) {
            try {
                op->PrepareInteractive(nullptr);
                // Reached only when the call returns normally, so a missing refusal is recorded as
                // a failure instead of passing silently.
                ADD_FAILURE() << "no refusal";
            } catch (const OZOengine::RaisedStatus& raised) {
                EXPECT_EQ(raised.Status(), OZOengine::ST_NOT_FOR_TYPE);
            }
        }
        try {
            op->CreateDestinations();
            ADD_FAILURE() << "no refusal";
        } catch (const OZOengine::RaisedStatus& raised) {
            EXPECT_EQ(raised.Status(), OZOengine::ST_NOT_FOR_TYPE);
        }
        // Checked after the exception, so a destination added before the refusal is caught as
        // well.
        EXPECT_TRUE(op->destinations.empty());
    }
    std::string listed;
    for (int code : unbuilt) listed += " " + std::to_string(code);
    // The list is printed for information and nothing is asserted about its length, so giving a
    // row another shape needs no change here.
    std::printf("[ unbuilt  ] %zu rows:%s\n", unbuilt.size(), listed.c_str());
}

}  // namespace
