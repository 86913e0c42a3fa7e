/*
 * Takes operations through their text record: an operation made from its code is filled with
 * operands, WriteRecord turns its fields into tagged lines in recordLines, and ReadRecord on a
 * fresh operation of the same code rebuilds them or returns the status of the missing key. Writing
 * without operands raises a status instead of returning one. The later tests leave the record and
 * check how value text is parsed, where link ends and icons are placed, and the services of the
 * base class. Each test builds its own operations, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operations/operation_families.h"
#include "operations/ternary_operations.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;
using OZOengine::PixelValue;

namespace {

// The caller owns the result. A code without an operation gives a null pointer, which the scan
// over the codes below relies on; tests with a fixed code dereference it directly.
std::unique_ptr<OZO_Oper> Make(int code) { return std::unique_ptr<OZO_Oper>(CreateOperation(code)); }

// The values are left, top, right, bottom, and each rectangle is 120 x 90: the first runs from -40
// to 80 and from -7 to 83. FillSources indexes these four by source, so a shape with more sources
// needs more entries here.
const OZO_Rect kFrames[] = {{-40, -7, 80, 83}, {150, 20, 270, 110}, {10, 200, 130, 290}, {-300, -200, -180, -110}};
const OZO_Rect kDest{290, 20, 410, 110};

// One operation of each record shape, filled with negative coordinates, non-ASCII paths and values.
struct Shape {
    int code;
    std::function<void(OZO_Oper&)> fill;
};

// Ids count up from 3 and frames follow kFrames, as many as the descriptor asks for. With two
// sources that gives ids 3 and 4, the first two frames, and destination -12.
void FillSources(OZO_Oper& op) {
    for (int k = 0; k < op.descriptor.sourceCount; ++k) {
        op.AddSourceId(3 + k);
        op.sourceFrames.push_back(kFrames[k]);
    }
    op.AppendDestination(-12, kDest);
}

std::vector<Shape> Shapes() {
    return {
        {5, FillSources},
        {47,
         [](OZO_Oper& op) {
             FillSources(op);
             static_cast<OZO_iselctOp&>(op).selection = {-5, 6, 70, 80};
         }},
        {12, FillSources},
        {62, FillSources},
        {173, FillSources},
        {2,
         [](OZO_Oper& op) {
             op.AddSourceId(9);
             op.AddSourceName("C:/données/βild_s7");
             op.sourceFrames.push_back(kFrames[3]);
             static_cast<OZO_fsaveOp&>(op).fileType = 3;
         }},
        {1,
         [](OZO_Oper& op) {
             op.AddDestinationId(1);
             op.AddDestinationName("/tmp/文件/f_$2.tif");
             op.destinationFrames.push_back(kFrames[0]);
         }},
        {122,
         [](OZO_Oper& op) {
             op.AddDestinationId(2);
             op.destinationFrames.push_back(kFrames[3]);
             // SetFileList also sets the destination name, to the first file, so this shape adds
             // none itself.
             op.SetFileList({"/a/ä.tif", "/b/b.bmp", "/c/c d.jpg"});
         }},
        {21,
         [](OZO_Oper& op) {
             op.AddDestinationId(4);
             op.destinationFrames.push_back(kDest);
             static_cast<OZO_vsetOp&>(op).SetValueText("Re=-1.25; Im=3e-5");
         }},
        {21,
         [](OZO_Oper& op) {
             op.AddDestinationId(4);
             op.destinationFrames.push_back(kDest);
             static_cast<OZO_vsetOp&>(op).SetValueText("R=300; G=7; B=-1");
         }},
        {21,
         [](OZO_Oper& op) {
             op.AddDestinationId(4);
             op.destinationFrames.push_back(kDest);
             // More digits than the record keeps: writing rounds the text to 0.1234568, which must
             // then come back unchanged.
             static_cast<OZO_vsetOp&>(op).SetValueText("0.1234567891");
         }},
    };
}

TEST(OperationRecord, WriteReadWriteGivesTheSameLinesForEveryShape) {
    for (const Shape& s : Shapes()) {
        SCOPED_TRACE(s.code);
        auto op = Make(s.code);
        s.fill(*op);
        op->WriteRecord();
        const TextLines written = op->recordLines;
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written[0], "<OpCode>" + std::to_string(s.code) + "</OpCode>");

        auto back = Make(s.code);
        ASSERT_EQ(back->ReadRecord(written), 0);
        // Reading fills the fields but not recordLines, so the lines compared at the end can only
        // come from the second WriteRecord.
        EXPECT_TRUE(back->recordLines.empty());
        ASSERT_EQ(back->ReadRecord(written), 0);  // a second read keeps one entry per key
        EXPECT_EQ(back->sourceIds.size(), op->sourceIds.size());
        EXPECT_EQ(back->sourceFrames, op->sourceFrames);
        EXPECT_EQ(back->destinationIds, op->destinationIds);
        EXPECT_EQ(back->destinationFrames, op->destinationFrames);
        back->WriteRecord();
        // The lines also carry what the vectors leave out, such as the selection, file type, file
        // list and value, so a field lost in reading shows up here.
        EXPECT_EQ(back->recordLines, written);
    }
}

TEST(OperationRecord, AnOperationTakingAReadRecordIsAsIfItHadReadTheLines) {
    // One record holding every element some operation reads, each with a value no default has.
    TextLines record = {"<OpdIdDest1>8</OpdIdDest1>", "<OpdPathSrc1>/s/ä.tif</OpdPathSrc1>",
                        "<OpdPathDest1>/d/b.tif</OpdPathDest1>", "<FType>3</FType>", "<OpdVal>Re=-1.25; Im=3e-5</OpdVal>"};
    const auto rect = [&record](const std::string& name, const OZO_Rect& r) {
        record.push_back("<OpdTop" + name + ">" + std::to_string(r.top) + "</OpdTop" + name + ">");
        record.push_back("<OpdLeft" + name + ">" + std::to_string(r.left) + "</OpdLeft" + name + ">");
        record.push_back("<OpdBot" + name + ">" + std::to_string(r.bottom) + "</OpdBot" + name + ">");
        record.push_back("<OpdRght" + name + ">" + std::to_string(r.right) + "</OpdRght" + name + ">");
    };
    for (int k = 1; k <= 4; ++k) {
        record.push_back("<OpdIdSrc" + std::to_string(k) + ">" + std::to_string(2 + k) + "</OpdIdSrc" + std::to_string(k) + ">");
        rect("Src" + std::to_string(k), kFrames[k - 1]);
    }
    rect("Dest1", kDest);
    rect("Select", {-5, 6, 70, 80});
    // An operation may read this record and still refuse to write it. Turning the raised status
    // into a line lets both sides be compared: same lines or same status.
    const auto written = [](OZO_Oper& op) {
        try {
            op.WriteRecord();
        } catch (const OZOengine::RaisedStatus& raised) {
            return TextLines{"raised " + std::to_string(raised.Status())};
        }
        return op.recordLines;
    };
    std::vector<int> taking;
    // Codes without an operation, codes whose ReadRecord wants something this record lacks, and
    // operations that decline TakeRecordOf drop out silently, which is why the two loops at the
    // end check the collected codes.
    for (int code = 1; code < 1000; ++code) {
        auto read = Make(code);
        if (!read) continue;
        SCOPED_TRACE(code);
        TextLines lines = record;
        lines.insert(lines.begin(), "<OpCode>" + std::to_string(code) + "</OpCode>");
        if (read->ReadRecord(lines) != 0) continue;
        auto taken = Make(code);
        if (!taken->TakeRecordOf(*read)) continue;
        taking.push_back(code);
        EXPECT_EQ(taken->sourceIds, read->sourceIds);
        EXPECT_EQ(taken->destinationIds, read->destinationIds);
        EXPECT_EQ(taken->sourceFrames, read->sourceFrames);
        EXPECT_EQ(taken->destinationFrames, read->destinationFrames);
        EXPECT_EQ(taken->sourceNames, read->sourceNames);
        EXPECT_EQ(taken->destinationNames, read->destinationNames);
        EXPECT_EQ(written(*taken), written(*read));
        // Only an operation of its own class and code is taken from.
        for (int other : {5, 12, 21, 33}) {
            if (other == code) continue;
            auto stranger = Make(other);
            EXPECT_FALSE(stranger->TakeRecordOf(*read)) << other;
        }
    }
    // The steps of a batch's usual project take their records; an input and the selection, whose
    // records hold more, are read.
    for (int code : {2, 5, 12, 15, 21, 30, 33, 89}) EXPECT_NE(std::count(taking.begin(), taking.end(), code), 0) << code;
    for (int code : {1, 47, 122}) EXPECT_EQ(std::count(taking.begin(), taking.end(), code), 0) << code;
}

TEST(OperationRecord, AddTwoOperandsExampleIsWrittenLineByLine) {
    auto op = Make(11);
    op->AddSourceId(3);
    op->AddSourceId(5);
    // In memory a frame is left, top, right, bottom, but the record writes top, left, bottom,
    // right: {10, 20, 130, 110} becomes 20, 10, 110, 130. The ids come before the first rectangle,
    // and sources before the destination.
    op->sourceFrames = {{10, 20, 130, 110}, {150, 20, 270, 110}};
    op->AppendDestination(6, {290, 20, 410, 110});
    TextLines log{"before"};
    op->AppendRecordTo(log);
    const TextLines golden = {
        "before",
        "<Op>",
        "<OpCode>11</OpCode>",
        "<OpdIdSrc1>3</OpdIdSrc1>",
        "<OpdIdSrc2>5</OpdIdSrc2>",
        "<OpdIdDest1>6</OpdIdDest1>",
        "<OpdTopSrc1>20</OpdTopSrc1>",
        "<OpdLeftSrc1>10</OpdLeftSrc1>",
        "<OpdBotSrc1>110</OpdBotSrc1>",
        "<OpdRghtSrc1>130</OpdRghtSrc1>",
        "<OpdTopSrc2>20</OpdTopSrc2>",
        "<OpdLeftSrc2>150</OpdLeftSrc2>",
        "<OpdBotSrc2>110</OpdBotSrc2>",
        "<OpdRghtSrc2>270</OpdRghtSrc2>",
        "<OpdTopDest1>20</OpdTopDest1>",
        "<OpdLeftDest1>290</OpdLeftDest1>",
        "<OpdBotDest1>110</OpdBotDest1>",
        "<OpdRghtDest1>410</OpdRghtDest1>",
        "</Op>",
    };
    EXPECT_EQ(log, golden);
    // A second call must add the same 18 lines, two Op tags around 16 keys, and not repeat lines
    // left in recordLines: 1 + 2 * 18 = 37.
    op->AppendRecordTo(log);
    EXPECT_EQ(log.size(), 1 + 2 * 18u);
}

TEST(OperationRecord, RectangleLinesAreReadInAnyOrder) {
    auto op = Make(5);
    FillSources(*op);
    op->WriteRecord();
    TextLines lines = op->recordLines;
    // Reversing puts OpCode last and each rectangle's right side before its top, so the read works
    // only if keys are looked up by name rather than by position.
    std::reverse(lines.begin(), lines.end());
    auto back = Make(5);
    ASSERT_EQ(back->ReadRecord(lines), 0);
    EXPECT_EQ(back->sourceFrames, op->sourceFrames);
    EXPECT_EQ(back->destinationFrames, op->destinationFrames);
}

// Each key dropped in turn: the status of the first missing key, and what was read before it kept.
TEST(OperationRecord, EachMissingKeyGivesItsCode) {
    // Maps a dropped line to the status its absence must give. The prefixes for the four sides
    // stop before Src1, Dest1 or Select, so they serve each rectangle. No prefix starts another,
    // so the table order does not matter.
    auto codeFor = [](const std::string& line) {
        struct Key {
            const char* prefix;
            int status;
        };
        const Key keys[] = {{"<OpdIdSrc", ST_PROJECT_NO_SOURCE_ID},    {"<OpdPathSrc", ST_PROJECT_NO_SOURCE_PATH},
                            {"<OpdTop", ST_PROJECT_NO_RECT_TOP},       {"<OpdBot", ST_PROJECT_NO_RECT_BOTTOM},
                            {"<OpdLeft", ST_PROJECT_NO_RECT_LEFT},     {"<OpdRght", ST_PROJECT_NO_RECT_RIGHT},
                            {"<FType", ST_PROJECT_NO_FILE_TYPE},       {"<OpdIdDest", ST_PROJECT_NO_DESTINATION_ID},
                            {"<OpdPathDest", ST_PROJECT_NO_DESTINATION_PATH}};
        for (const Key& k : keys)
            if (line.rfind(k.prefix, 0) == 0) return k.status;
        return 0;  // OpCode and the value line are not required
    };
    for (const Shape& s : Shapes()) {
        auto op = Make(s.code);
        s.fill(*op);
        op->WriteRecord();
        for (size_t i = 0; i < op->recordLines.size(); ++i) {
            const std::string& dropped = op->recordLines[i];
            // The file list is a block whose markers and paths, here beginning with a slash, are
            // not single keys; FileListNeedsFiles covers a broken block.
            if (dropped.rfind("<OpdListDest1>", 0) == 0 || dropped.rfind("</OpdListDest1>", 0) == 0 ||
                dropped.rfind("/", 0) == 0)
                continue;
            SCOPED_TRACE(std::to_string(s.code) + " without " + dropped);
            TextLines lines = op->recordLines;
            lines.erase(lines.begin() + i);
            auto back = Make(s.code);
            // Exactly one line is missing, so the expected status is that of this line, whatever
            // order ReadRecord checks its keys in.
            EXPECT_EQ(back->ReadRecord(lines), codeFor(dropped));
        }
    }
}

TEST(OperationRecord, PartialStateStaysAfterAMissingKey) {
    auto op = Make(12);
    FillSources(*op);
    op->WriteRecord();
    auto without = [&](const std::string& key) {
        TextLines lines;
        for (const auto& l : op->recordLines)
            if (l.rfind("<" + key + ">", 0) != 0) lines.push_back(l);
        return lines;
    };
    auto a = Make(12);
    EXPECT_EQ(a->ReadRecord(without("OpdIdSrc2")), ST_PROJECT_NO_SOURCE_ID);
    EXPECT_EQ(a->sourceIds, std::vector<int>{3});
    auto b = Make(12);
    // Source and destination ids are read before the frames, and a frame is added only when its
    // four sides were found. With the left side of source 2 missing, ids 3, 4 and -12 are there
    // but just the first frame.
    EXPECT_EQ(b->ReadRecord(without("OpdLeftSrc2")), ST_PROJECT_NO_RECT_LEFT);
    EXPECT_EQ(b->sourceIds, (std::vector<int>{3, 4}));
    EXPECT_EQ(b->destinationIds, std::vector<int>{-12});
    EXPECT_EQ(b->sourceFrames, std::vector<OZO_Rect>{kFrames[0]});
    auto c = Make(5);
    FillSources(*c);
    c->WriteRecord();
    TextLines lines;
    for (const auto& l : c->recordLines)
        if (l.rfind("<OpdBotDest1>", 0) != 0) lines.push_back(l);
    EXPECT_EQ(Make(5)->ReadRecord(lines), ST_PROJECT_NO_RECT_BOTTOM);
}

TEST(OperationRecord, FileListNeedsFiles) {
    auto op = Make(122);
    op->AddDestinationId(2);
    op->AddDestinationName("/x.tif");
    op->destinationFrames.push_back(kDest);
    try {
        op->WriteRecord();
        ADD_FAILURE() << "empty list written";
    } catch (const OZOengine::RaisedStatus& raised) {
        EXPECT_EQ(raised.Status(), ST_PROJECT_NO_BATCH_LIST);
    }
    // The raise comes partway and leaves the lines written so far; reading that record back is
    // refused as well.
    EXPECT_FALSE(op->recordLines.empty());
    const TextLines emptyBlock = op->recordLines;
    EXPECT_EQ(Make(122)->ReadRecord(emptyBlock), ST_PROJECT_NO_DESTINATION_PATH);
    op->SetFileList({"/a.tif", "/b.tif"});
    EXPECT_EQ(op->destinationNames, std::vector<std::string>{"/a.tif"});
    op->WriteRecord();
    TextLines unclosed;
    // A list whose closing line is gone counts as a missing path; the end of the record does not
    // close it.
    for (const auto& l : op->recordLines)
        if (l != "</OpdListDest1>") unclosed.push_back(l);
    EXPECT_EQ(Make(122)->ReadRecord(unclosed), ST_PROJECT_NO_DESTINATION_PATH);
}

TEST(OperationRecord, WriterWithoutItsOperandsRaisesAMissingSource) {
    for (int code : {5, 12, 62, 173, 2, 1, 21}) {
        auto op = Make(code);
        EXPECT_EQ(ozotest::StatusOf([&] { op->WriteRecord(); }), ST_NO_SOURCE) << code;
    }
}

// Every way an operation finds an operand, id or frame missing raises 700, the status the worker
// reported for these before they were raised as statuses; a wrong code would reach the user's box.
TEST(OperationBase, MissingOperandsRaise700) {
    auto unit = Make(5);
    auto binary = Make(12);
    auto ternary = Make(177);
    // The naming cases cast by reference, which would throw std::bad_cast on another class, so the
    // classes are settled first.
    ASSERT_NE(dynamic_cast<OZO_unitOp*>(unit.get()), nullptr);
    ASSERT_NE(dynamic_cast<OZO_binOp*>(binary.get()), nullptr);
    ASSERT_NE(dynamic_cast<OZO_itriOp*>(ternary.get()), nullptr);
    OZO_Operand source(OZO_Rect{0, 0, 120, 90});
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"element beyond the array", [&] { ElementAt(unit->destinationIds, 0); }},
        {"rightmost source without frames", [&] { unit->GetRightmostSourceRect(); }},
        {"one-source links without operands", [&] { unit->BuildLinks(); }},
        {"two-source links without operands", [&] { binary->BuildLinks(); }},
        {"one-source naming without operands", [&] { dynamic_cast<OZO_unitOp&>(*unit).NameDestination(); }},
        {"two-source naming without operands", [&] { dynamic_cast<OZO_binOp&>(*binary).NameDestination(); }},
        {"three-source naming without a destination",
         [&] {
             // The three sources are present and the destination list has an entry, but a null
             // one, which has to count as missing.
             for (int k = 0; k < 3; ++k) ternary->AddSource(&source);
             ternary->AddDestination(nullptr);
             dynamic_cast<OZO_itriOp&>(*ternary).NameDestination();
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(ozotest::StatusOf(c.call), ST_NO_SOURCE) << c.what;
}

struct ValueCase {
    const char* text;
    PixelValue value;
};

TEST(SetValueText, ParsesTheGrammar) {
    // The start of the text picks the kind: Re gives complex, another R gives RGB, the rest is
    // real. RGB numbers lose their fraction and wrap to a byte: 300 is 300 - 256 = 44, -1 is 255,
    // 12.9 is 12. Components are taken in order: in R=10; B=20 no G follows R, so the 20 is
    // dropped. A real skips leading blanks and stops at the first character that does not fit, so
    // 2.5e2xyz is 250.
    const ValueCase cases[] = {
        {"R=300; G=-1; B=12.9", PixelValue::Rgb(44, 255, 12)},
        {"R=10; B=20", PixelValue::Rgb(10, 0, 0)},
        {"Re=1.5", PixelValue::Complex(1.5, 0)},
        {"Re=2; Im=-3", PixelValue::Complex(2, -3)},
        {"Red=5", PixelValue::Complex(0, 0)},
        {"Rx", PixelValue::Rgb(0, 0, 0)},
        {"abc", PixelValue::Real(0)},
        {"", PixelValue::Real(0)},
        {"   2.5e2xyz", PixelValue::Real(250)},
        {"C1=1; C2=2; C3=3", PixelValue::Real(0)},
        // Numbers that would start past the end of the text read as 0.
        {"R", PixelValue::Rgb(0, 0, 0)},
        {"Re", PixelValue::Complex(0, 0)},
        {"R=5; G", PixelValue::Rgb(5, 0, 0)},
        {"Re=1; Im", PixelValue::Complex(1, 0)},
        {"R=1; G=2; B", PixelValue::Rgb(1, 2, 0)},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        OZO_vsetOp op;
        op.SetValueText(c.text);
        EXPECT_EQ(op.valueText, c.text);
        EXPECT_EQ(op.value.kind, c.value.kind);
        EXPECT_EQ(op.value.d1, c.value.d1);
        EXPECT_EQ(op.value.d2, c.value.d2);
        EXPECT_EQ(op.value.d3, c.value.d3);
    }
}

TEST(SetValueText, RecordNormalisesTheText) {
    OZO_vsetOp op(4, "0.1234567891", kDest);
    EXPECT_EQ(op.recordLines[2], "<OpdVal>0.1234568</OpdVal>");
    // Writing also replaces the operation's own text, so it agrees with the record.
    EXPECT_EQ(op.valueText, "0.1234568");
    OZO_vsetOp back;
    ASSERT_EQ(back.ReadRecord(op.recordLines), 0);
    // The reader has just the rounded text, so the digits beyond 0.1234568 are gone for good.
    EXPECT_EQ(back.value.d1, 0.1234568);
    TextLines noValue;
    for (const auto& l : op.recordLines)
        if (l.rfind("<OpdVal>", 0) != 0) noValue.push_back(l);
    OZO_vsetOp empty;
    // The value line is optional: without it the read succeeds and leaves a real 0.
    EXPECT_EQ(empty.ReadRecord(noValue), 0);
    EXPECT_EQ(empty.value.kind, OZOengine::VALUE_REAL);
    EXPECT_EQ(empty.value.d1, 0.0);
    PixelValue carried;
    EXPECT_TRUE(back.GetCarriedValue(carried));
    EXPECT_EQ(carried.d1, 0.1234568);
}

// Link ends: one icon puts both ends together, two icons spread them 33 pixels apart.
TEST(OperationLinks, BinaryEndsFollowTheIconCount) {
    // A link leaves its source at the right edge, half way down: b gives x 130 and y (120 + 211) /
    // 2 = 165. These are locals used by both operations, so an operation must not delete its
    // sources.
    OZO_Operand a(OZO_Rect{10, 20, 130, 110}), b(OZO_Rect{10, 120, 130, 211});
    for (int code : {11, 12}) {
        auto op = Make(code);
        auto* dest = new OZO_Operand(OZO_Rect{290, 20, 410, 111});
        op->AddSource(&a);
        op->AddSource(&b);
        op->AddDestination(dest);
        op->BuildLinks();
        ASSERT_EQ(op->links.size(), 2u);
        EXPECT_EQ(op->links[0]->from, (OZO_Point{130, 65}));
        EXPECT_EQ(op->links[1]->from, (OZO_Point{130, 165}));
        // Both ends lie 32 left of the destination, 290 - 32 = 258. Its middle is (20 + 111) / 2 =
        // 65: with one icon both ends are at 65, with two they are at 48 and 48 + 33 = 81.
        int spread = op->links[1]->to.y - op->links[0]->to.y;
        EXPECT_EQ(op->links[0]->to.x, 258);
        EXPECT_EQ(spread, code == 11 ? 0 : 33);
        EXPECT_EQ(op->links[0]->to.y, code == 11 ? 65 : 48);
        EXPECT_EQ(op->GetIconPosition(1), (OZO_Point{258, op->links[1]->to.y - 16}));
        for (const auto& l : op->links) {
            uint32_t c = l->colour;
            EXPECT_LE(((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3, 140u);
        }
        op->DeleteDestinations();
        EXPECT_TRUE(op->destinations.empty());
    }
}

TEST(OperationBase, Services) {
    auto bin = Make(12);
    bin->AppendDestination(7, {290, 20, 410, 110});
    EXPECT_EQ(bin->GetIconPosition(1), (OZO_Point{290, 20}));  // not run: frame corner
    EXPECT_EQ(bin->GetSlotLabel(1), QString("subtract this"));
    EXPECT_EQ(bin->GetSlotLabel(2), QString("subtract from"));
    auto copy = Make(4);
    EXPECT_EQ(copy->GetSlotLabel(0), QString("copy"));
    EXPECT_EQ(ozotest::StatusOf([&] { copy->GetRightmostSourceRect(); }), ST_NO_SOURCE);
    // Two frames share the largest right edge, 500; the first of them wins.
    copy->sourceFrames = {{0, 0, 300, 1}, {1, 1, 500, 2}, {2, 2, 500, 3}};
    EXPECT_EQ(copy->GetRightmostSourceRect(), (OZO_Rect{1, 1, 500, 2}));
    EXPECT_EQ(copy->GetDescription(), "Undefined operation ");
    OZO_Operand src(OZO_Rect{});
    src.SetId(5);
    copy->AddSource(&src);
    EXPECT_EQ(copy->GetDescription(), "Undefined operation Operation with input operand 5 ");
    auto* dest = new OZO_Operand(OZO_Rect{});
    dest->SetId(12);
    copy->AddDestination(dest);
    EXPECT_EQ(copy->GetDescription(), "Undefined operation Operation with output operand 12 ");
    copy->DeleteDestinations();
    copy->RecordSources();
    // Each call appends the source ids again without clearing, so a caller that needs one set must
    // call it once.
    copy->RecordSources();
    EXPECT_EQ(copy->sourceIds, (std::vector<int>{5, 5}));

    OZO_ifopenOp open(3, "/p/f.tif", {100, 50, 220, 141});
    // An input's icon stands left of its frame, x = 100 - 32 = 68, and a save's at the right edge,
    // 220. Both centre on the frame's height: (50 + 141) / 2 - 16 = 79.
    EXPECT_EQ(open.GetIconPosition(0), (OZO_Point{68, 79}));
    std::unique_ptr<OZO_Oper> save(CreateSaveOperation(1, "x", {100, 50, 220, 141}, 1));
    EXPECT_EQ(save->GetIconPosition(0), (OZO_Point{220, 79}));

    std::string utf8;
    ToUtf8String(QString::fromUtf8("Größe µ"), utf8);
    // The literal is split before the e because a hex escape takes in each hex digit that follows;
    // \x9Fe would be read as one number.
    EXPECT_EQ(utf8, "Gr\xC3\xB6\xC3\x9F" "e \xC2\xB5");
    QString back;
    FromUtf8String(utf8, back);
    EXPECT_EQ(back, QString::fromUtf8("Größe µ"));
    // A NUL inside the text ends it, as it would a C string.
    ToUtf8String(QString::fromUtf8("µa") + QChar(0) + QString("b"), utf8);
    EXPECT_EQ(utf8, "\xC2\xB5" "a");
}

}  // namespace
