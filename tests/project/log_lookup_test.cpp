// The log's lookups (the block making an operand, the one using it, a block's code and ids, block
// counts) answer what a plain reading of the log's text answers, after every kind of change the
// log goes through: edits, undo and redo, truncation and batch passes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation.h"
#include "platform/work_counters.h"
#include "project/project_log_manager.h"

namespace {

namespace code = operation_code;

// A block as the text shows it, read by a pattern rather than by the log's own readers.
struct PlainBlock {
    int open = 0, close = 0, code = 0;
    std::vector<int> sources, destinations;
};

std::vector<PlainBlock> PlainBlocks(const TextLines& lines) {
    static const std::regex element("^<(OpCode|OpdIdSrc[0-9]+|OpdIdDest[0-9]+)>(-?[0-9]+)</");
    std::vector<PlainBlock> out;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[size_t(i)] != "<Op>") continue;
        PlainBlock b;
        b.open = i;
        int j = i + 1;
        for (; j < int(lines.size()) && lines[size_t(j)] != "</Op>"; ++j) {
            std::smatch m;
            if (!std::regex_search(lines[size_t(j)], m, element)) continue;
            const int value = std::stoi(m[2]);
            const std::string name = m[1];
            if (name == "OpCode") b.code = value;
            else if (name.starts_with("OpdIdSrc")) b.sources.push_back(value);
            else b.destinations.push_back(value);
        }
        if (j >= int(lines.size())) break;
        b.close = j;
        out.push_back(b);
        i = j;
    }
    return out;
}

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Search-start form of block k: 0 for the first, else the closing line before it.
int StartOf(const std::vector<PlainBlock>& blocks, size_t k) { return k == 0 ? 0 : blocks[k - 1].close; }

void ExpectLookupsMatchTheText(const OZO_OperLog& log) {
    const std::vector<PlainBlock> blocks = PlainBlocks(log.Lines());
    ASSERT_FALSE(blocks.empty());
    for (int id = 1; id <= 12; ++id) {
        int producer = -1;
        for (size_t k = 0; k < blocks.size() && producer < 0; ++k)
            if (Has(blocks[k].destinations, id)) producer = StartOf(blocks, k);
        EXPECT_EQ(log.FindProducer(id), producer) << "producer of " << id;
        for (const int opCode : {code::OZO_ifopenOp, code::OZO_ifListOp, code::OZO_iaddOp, code::OZO_iinvrtOp, code::OZO_ifsaveOp}) {
            int consumer = -1;
            for (size_t k = 0; k < blocks.size() && consumer < 0; ++k)
                if (blocks[k].code == opCode && Has(blocks[k].sources, id)) consumer = StartOf(blocks, k);
            EXPECT_EQ(log.FindConsumerByCode(id, opCode), consumer) << "consumer of " << id << " by " << opCode;
        }
    }
    for (size_t k = 0; k < blocks.size(); ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        for (const int position : {StartOf(blocks, k), blocks[k].open}) {
            EXPECT_EQ(log.GetOpCode(position), blocks[k].code);
            EXPECT_EQ(log.BlockIds(position, "OpdIdSrc"), blocks[k].sources);
            EXPECT_EQ(log.BlockIds(position, "OpdIdDest"), blocks[k].destinations);
        }
        EXPECT_EQ(log.CloseOfBlock(int(k) + 1), blocks[k].close);
        EXPECT_EQ(log.BlocksThrough(blocks[k].close), int(k) + 1);
        EXPECT_EQ(log.BlocksThrough(blocks[k].close - 1), int(k));
    }
    // Where a step that ran from any line closes, and whether one follows, as the text's own reader
    // finds it.
    for (int line = -1; line <= int(log.Lines().size()); ++line) {
        TextLines scratch;
        EXPECT_EQ(log.CloseOfBlockFrom(line), ExtractElementLines(log.Lines(), "Op", line, scratch)) << "from line " << line;
        EXPECT_EQ(log.HoldsBlockFrom(line), HasElementBlock(log.Lines(), "Op", line)) << "from line " << line;
    }
    EXPECT_EQ(log.CloseOfBlock(int(blocks.size()) + 1), -1);
    EXPECT_EQ(log.GetOpCode(blocks.back().close), 0);
    EXPECT_EQ(log.FindLastOp(), blocks.back().open);
}

TextLines Frame() {
    return {"<OpdTopDest1>10</OpdTopDest1>", "<OpdLeftDest1>10</OpdLeftDest1>", "<OpdBotDest1>100</OpdBotDest1>",
            "<OpdRghtDest1>130</OpdRghtDest1>"};
}

TextLines Block(TextLines record) {
    record.insert(record.begin(), "<Op>");
    record.push_back("</Op>");
    return record;
}

std::vector<std::string> Tiles(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("/data/tile" + std::to_string(i) + ".tif");
    return out;
}

// [open a -> 1; file list of 6 tiles -> 2; add 1, 2 -> 3; invert 3 -> 4; save 4], as a file holds it.
TextLines Project() {
    TextLines t = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    auto add = [&t](const TextLines& lines) { t.insert(t.end(), lines.begin(), lines.end()); };
    TextLines open = {"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>/data/a.tif</OpdPathDest1>"};
    for (const std::string& line : Frame()) open.push_back(line);
    add(Block(open));
    TextLines list = {"<OpCode>122</OpCode>", "<OpdIdDest1>2</OpdIdDest1>", "<OpdPathDest1>/data/tile0.tif</OpdPathDest1>",
                      "<OpdListDest1>"};
    for (const std::string& tile : Tiles(6)) list.push_back(tile);
    list.push_back("</OpdListDest1>");
    for (const std::string& line : Frame()) list.push_back(line);
    add(Block(list));
    add(Block({"<OpCode>" + std::to_string(code::OZO_iaddOp) + "</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdSrc2>2</OpdIdSrc2>",
               "<OpdIdDest1>3</OpdIdDest1>"}));
    add(Block({"<OpCode>5</OpCode>", "<OpdIdSrc1>3</OpdIdSrc1>", "<OpdIdDest1>4</OpdIdDest1>"}));
    add(Block({"<OpCode>2</OpCode>", "<OpdIdSrc1>4</OpdIdSrc1>", "<OpdPathSrc1>/out/x</OpdPathSrc1>"}));
    add({"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"});
    return t;
}

TEST(LogLookups, AnswerWhatThePlainTextAnswersAfterEveryChange) {
    ASSERT_EQ(code::OZO_iinvrtOp, 5);
    ASSERT_EQ(code::OZO_ifsaveOp, 2);
    struct Case {
        const char* what;
        std::function<void(OZO_ProjLogMng&)> change;
        // The log's own edits, made on a copy of the project's log that keeps what was worked out.
        std::function<void(OZO_OperLog&)> edit = nullptr;
    };
    // A record is rewritten in place where the run stands, as a region selection's step is.
    const auto rewrite = [](OZO_ProjLogMng& logs, int block, const TextLines& record) {
        logs.MoveCurrentLine(PlainBlocks(logs.OperationLog().Lines()).at(size_t(block)).open);
        return logs.RewriteCurrentRecord(record);
    };
    const Case cases[] = {
        {"as read", [](OZO_ProjLogMng&) {}},
        {"a chain deleted and renumbered",
         [](OZO_ProjLogMng& logs) {
             int line = 0;
             ASSERT_TRUE(logs.DeleteOperationChain(1, line));
         }},
        {"a deletion taken back",
         [](OZO_ProjLogMng& logs) {
             int line = 0;
             ASSERT_TRUE(logs.DeleteOperationChain(3, line));
             ASSERT_TRUE(logs.RestoreRevertCopy());
         }},
        {"cut after the list's block", [](OZO_ProjLogMng& logs) { logs.TruncateLog(logs.OperationLog().CloseOfBlock(2)); }},
        {"cut, then a step added again",
         [](OZO_ProjLogMng& logs) {
             logs.TruncateLog(logs.OperationLog().CloseOfBlock(3));
             logs.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>3</OpdIdSrc1>", "<OpdIdDest1>9</OpdIdDest1>"});
         }},
        {"the open turned into a list",
         [](OZO_ProjLogMng& logs) { ASSERT_GE(logs.ConvertToFileList(1, Tiles(3)), 0); }},
        {"an input's path set", nullptr, [](OZO_OperLog& log) { log.SetInputFilePath(1, "/data/b.tif"); }},
        {"destinations renumbered from the second block", nullptr,
         [](OZO_OperLog& log) {
             std::map<int, int> renumbered;
             ASSERT_EQ(log.RenumberDestinationsFrom(log.CloseOfBlock(1), 6, renumbered), 0);
         }},
        {"a step appended",
         [](OZO_ProjLogMng& logs) {
             logs.AppendBlock({"<OpCode>5</OpCode>", "<OpdIdSrc1>4</OpdIdSrc1>", "<OpdIdDest1>11</OpdIdDest1>"});
         }},
        {"a record rewritten in place, its source and code changed",
         [&rewrite](OZO_ProjLogMng& logs) {
             ASSERT_EQ(rewrite(logs, 3, {"<OpCode>2</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>12</OpdIdDest1>"}), 0);
         }},
        {"a record rewritten in place, only its destination changed",
         [&rewrite](OZO_ProjLogMng& logs) {
             ASSERT_EQ(rewrite(logs, 3, {"<OpCode>5</OpCode>", "<OpdIdSrc1>3</OpdIdSrc1>", "<OpdIdDest1>12</OpdIdDest1>"}), 0);
         }},
        {"a record rewritten in place, its path's line made a source",
         [&rewrite](OZO_ProjLogMng& logs) {
             TextLines open = {"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "<OpdIdSrc1>4</OpdIdSrc1>"};
             for (const std::string& line : Frame()) open.push_back(line);
             ASSERT_EQ(rewrite(logs, 0, open), 0);
         }},
        {"a record rewritten in place, only its path changed",
         [&rewrite](OZO_ProjLogMng& logs) {
             TextLines open = {"<OpCode>1</OpCode>", "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>/data/c.tif</OpdPathDest1>"};
             for (const std::string& line : Frame()) open.push_back(line);
             ASSERT_EQ(rewrite(logs, 0, open), 0);
         }},
        {"a record rewritten in place, a line of it made a block's end",
         [&rewrite](OZO_ProjLogMng& logs) { ASSERT_EQ(rewrite(logs, 3, {"<OpCode>5</OpCode>", "</Op>", "<Op>"}), 0); }},
        {"a record rewritten in place twice, a line holding a tag kept",
         [&rewrite](OZO_ProjLogMng& logs) {
             ASSERT_EQ(rewrite(logs, 3, {"<OpCode>5</OpCode>", "<OpdIdSrc1>3</OpdIdSrc1>", "<Note>a <Op> b</Note>"}), 0);
             ExpectLookupsMatchTheText(logs.OperationLog());
             ASSERT_EQ(rewrite(logs, 3, {"<OpCode>5</OpCode>", "<OpdIdSrc1>2</OpdIdSrc1>", "<Note>a <Op> b</Note>"}), 0);
         }},
        {"three batch passes",
         [](OZO_ProjLogMng& logs) {
             ASSERT_EQ(logs.AddFileList(2, Tiles(6)), 0);
             for (int pass = 0; pass < 3; ++pass) {
                 ASSERT_EQ(logs.NextBatchItem(), 0);
                 int line = 0;
                 const int found = logs.FindBatchStartLine(line);
                 if (pass == 0) continue;  // the first tile is the one recorded
                 ASSERT_EQ(found, 0);
                 // The pass starts at the list's block, which now names the pass's tile.
                 const std::vector<PlainBlock> blocks = PlainBlocks(logs.OperationLog().Lines());
                 ASSERT_EQ(line, blocks.at(1).open);
                 TextLines list(logs.OperationLog().Lines().begin() + blocks[1].open, logs.OperationLog().Lines().begin() + blocks[1].close);
                 EXPECT_NE(std::find(list.begin(), list.end(), "<OpdPathDest1>" + Tiles(6)[size_t(pass)] + "</OpdPathDest1>"),
                           list.end());
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OZO_ProjLogMng logs;
        logs.ParseProjectText(Project());
        ASSERT_EQ(PlainBlocks(logs.OperationLog().Lines()).size(), 5u);
        // Asked before the change too, so that what the lookups keep must follow it.
        ExpectLookupsMatchTheText(logs.OperationLog());
        if (c.edit) {
            OZO_OperLog log = logs.OperationLog();
            c.edit(log);
            ExpectLookupsMatchTheText(log);
            continue;
        }
        c.change(logs);
        ExpectLookupsMatchTheText(logs.OperationLog());
    }
}

// A batch's passes set the list's file on an operation read from the block once, kept while the
// block holds what it was read from or last written as. The text is what the same write on a
// freshly read log gives, and any other change of the block is read again.
TEST(LogLookups, APassSetsItsFileOnTheInputReadOnce) {
    OZO_ProjLogMng logs;
    logs.ParseProjectText(Project());
    ASSERT_EQ(logs.AddFileList(2, Tiles(6)), 0);
    const int listOpen = PlainBlocks(logs.OperationLog().Lines()).at(1).open;
    const auto recorded = [&](const OZO_OperLog& log) {
        const OZO_Oper* op = log.InputOperationAt(listOpen);
        return op && !op->destinationNames.empty() ? op->destinationNames[0] : std::string();
    };
    const auto pass = [&](int n) {
        ASSERT_EQ(logs.ChoosePass(n), 0);
        int line = 0;
        logs.FindBatchStartLine(line);
    };
    pass(1);
    pass(2);
    for (int n = 3; n <= 5; ++n) {
        const uint64_t built = ozo::Work().operationsBuilt.load();
        pass(n);
        EXPECT_EQ(ozo::Work().operationsBuilt.load(), built) << "pass " << n;
        // The same record a log read from the text writes.
        OZO_OperLog fresh;
        fresh.SetLines(TextLines(logs.OperationLog().Lines()));
        fresh.AdoptHeldLists(logs.OperationLog());
        ASSERT_GE(fresh.SetInputFilePath(2, Tiles(6)[size_t(n)]), 0);
        EXPECT_EQ(fresh.Lines(), logs.OperationLog().Lines()) << "pass " << n;
        EXPECT_EQ(recorded(logs.OperationLog()), Tiles(6)[size_t(n)]);
    }

    // A copy reads its own; writing on it leaves the original's as its text says.
    OZO_OperLog copy = logs.OperationLog();
    ASSERT_GE(copy.SetInputFilePath(2, "/data/other.tif"), 0);
    EXPECT_EQ(recorded(copy), "/data/other.tif");
    EXPECT_EQ(recorded(logs.OperationLog()), Tiles(6)[5]);
    // The block written by another hand (a region selection's rewrite where the run stands): read again.
    logs.MoveCurrentLine(listOpen);
    TextLines record(logs.OperationLog().Lines().begin() + listOpen + 1,
                     logs.OperationLog().Lines().begin() + PlainBlocks(logs.OperationLog().Lines()).at(1).close);
    record.at(2) = "<OpdPathDest1>/data/tile1.tif</OpdPathDest1>";
    ASSERT_EQ(logs.RewriteCurrentRecord(record), 0);
    EXPECT_EQ(recorded(logs.OperationLog()), "/data/tile1.tif");
    // Not an input block: nothing.
    EXPECT_EQ(logs.OperationLog().InputOperationAt(PlainBlocks(logs.OperationLog().Lines()).at(2).open), nullptr);
    EXPECT_EQ(logs.OperationLog().InputOperationAt(listOpen + 1), nullptr);
}

}  // namespace

// A step read from the log is taken while the log's lines keep the version it was read from: that
// version must never stand for other lines, in this log or another.
TEST(LogLookups, LinesOfOneVersionAreTheSameLines) {
    OZO_OperLog a, b;
    a.SetLines(Project());
    b.SetLines(Tiles(3));
    EXPECT_NE(a.LinesVersion(), b.LinesVersion()) << "two logs written as often";
    OZO_OperLog copy = a;
    EXPECT_EQ(copy.LinesVersion(), a.LinesVersion());
    const uint64_t before = a.LinesVersion();
    copy.SetInputFilePath(1, "/data/b.tif");
    ASSERT_NE(copy.Lines(), a.Lines());
    EXPECT_NE(copy.LinesVersion(), before);
    EXPECT_EQ(a.LinesVersion(), before) << "a copy's write leaves the original's lines alone";
    b = copy;
    EXPECT_EQ(b.LinesVersion(), copy.LinesVersion());
    EXPECT_EQ(b.Lines(), copy.Lines());
}
