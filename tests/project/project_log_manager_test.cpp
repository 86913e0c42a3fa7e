/*
 * Tests how an operation log and its operand log stay in step when blocks are deleted, truncated,
 * removed or renumbered. Small logs are written as lists of steps, turned into tagged text lines
 * inside a manager, changed by one call, then parsed back into steps and (id, comment) pairs for
 * comparison. The operand comments carry the original id, so a record can still be recognised
 * after its id changes. The last tests drive the operand log alone, without a manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/project_log_manager.h"

namespace {

// A step of a hand-built log: code, source ids, destination id (0 for none).
struct Step {
    int code;
    std::vector<int> sources;
    int destination;
};

// Gives only the inner lines of a block; the enclosing pair of lines is added when the block is
// appended. An open step with destination 1 gives two lines here and takes up four in the log,
// which the line numbers expected below depend on.
TextLines Record(const Step& s) {
    TextLines r = {"<OpCode>" + std::to_string(s.code) + "</OpCode>"};
    // Source tags count from 1 in list order, so sources {3, 4} become OpdIdSrc1 holding 3 and
    // OpdIdSrc2 holding 4.
    for (size_t k = 0; k < s.sources.size(); ++k)
        r.push_back("<OpdIdSrc" + std::to_string(k + 1) + ">" + std::to_string(s.sources[k]) + "</OpdIdSrc" +
                    std::to_string(k + 1) + ">");
    if (s.destination) r.push_back("<OpdIdDest1>" + std::to_string(s.destination) + "</OpdIdDest1>");
    return r;
}

TextLines OpdBlock(int id, const std::string& comment) {
    return {"<Opd>", "<OpdId>" + std::to_string(id) + "</OpdId>", "<OpdCommt>" + comment + "</OpdCommt>", "</Opd>"};
}

// A log manager with those steps and an operand record "c<id>" for each operand they make.
OZO_ProjLogMng Logs(const std::vector<Step>& steps) {
    OZO_ProjLogMng logs;
    for (const Step& s : steps) {
        logs.AppendBlock(Record(s));
        // A step without a destination, such as a save, gets no operand record. For the others the
        // whole record list is copied, extended and handed back, since the manager takes a
        // complete list and not a single record.
        if (s.destination) {
            TextLines b = OpdBlock(s.destination, "c" + std::to_string(s.destination));
            TextLines records = logs.OperandLog().Lines();
            records.insert(records.end(), b.begin(), b.end());
            logs.TakeOperandRecords(records);
        }
    }
    return logs;
}

// The steps a log holds, read back from its lines.
std::vector<Step> Steps(const OZO_OperLog& log) {
    std::vector<Step> steps;
    TextLines content;
    // The size is cast to int before 1 is subtracted, so an empty log gives -1 and the loop is
    // skipped instead of wrapping to a huge unsigned value. The scan resumes from a block's
    // closing line, so it ends when that is the last line of the log.
    for (int p = 0; p < static_cast<int>(log.Lines().size()) - 1;) {
        content.clear();
        const int close = ExtractElementLines(log.Lines(), "Op", p, content);
        // Past the start of the log, a result that does not move beyond p means no further
        // complete block was found, and going on would repeat the same position.
        if (close <= p && p > 0) break;
        Step s{static_cast<int>(ParseLongText(GetElementText(content, "OpCode"))), ReadIdElements(content, "OpdIdSrc"), 0};
        const std::vector<int> d = ReadIdElements(content, "OpdIdDest");
        s.destination = d.empty() ? 0 : d[0];
        steps.push_back(s);
        p = close;
    }
    return steps;
}

// The (id, comment) pairs of an operand log.
std::vector<std::pair<int, std::string>> Records(const OZO_OpdLog& log) {
    std::vector<std::pair<int, std::string>> out;
    TextLines content;
    for (int p = 0; p < static_cast<int>(log.Lines().size()) - 1;) {
        content.clear();
        p = ExtractElementLines(log.Lines(), "Opd", p, content);
        out.push_back({static_cast<int>(ParseLongText(GetElementText(content, "OpdId"))), GetElementText(content, "OpdCommt")});
    }
    return out;
}

// Step has no equality operator, so fields are compared by hand. The size check comes first
// because the loop indexes b by the length of a.
bool SameSteps(const std::vector<Step>& a, const std::vector<Step>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code || a[i].sources != b[i].sources || a[i].destination != b[i].destination) return false;
    return true;
}

// In the logs below, kOpen steps have no sources and kSave steps have no destination.
constexpr int kOpen = 1, kSave = 2, kInvert = 5, kAdd = 10, kBlur = 30, kMedian = 31;

TEST(DeleteOperationChain, ExampleLogs) {
    using Records_ = std::vector<std::pair<int, std::string>>;
    // Deletion spreads both ways: down to every step that uses a removed operand, and up to inputs
    // left with no use other than a save. In the last case, removing 2 also takes 3 and 5, while 1
    // stays because the median reads it. The surviving ids then close up, 4 becoming 2 and 6
    // becoming 3, in sources and operand records alike.
    struct Case {
        const char* what;
        std::vector<Step> log;
        int operand;
        std::vector<Step> after;
        Records_ records;
        int editLine;
    } cases[] = {
        {"blur of 1 goes, the median that shares the input is renumbered",
         {{kOpen, {}, 1}, {kBlur, {1}, 2}, {kMedian, {1}, 3}},
         2,
         {{kOpen, {}, 1}, {kMedian, {1}, 2}},
         {{1, "c1"}, {2, "c3"}},
         3},
        {"add with both inputs and its save leaves an empty log",
         {{kOpen, {}, 1}, {kOpen, {}, 2}, {kAdd, {1, 2}, 3}, {kSave, {3}, 0}},
         3,
         {},
         {},
         0},
        {"an input that feeds only a save and the chain goes with its save",
         {{kOpen, {}, 1}, {kSave, {1}, 0}, {kBlur, {1}, 2}},
         2,
         {},
         {},
         0},
        {"a second chain goes alone",
         {{kOpen, {}, 1}, {kSave, {1}, 0}, {kBlur, {1}, 2}, {kOpen, {}, 3}, {kInvert, {3}, 4}},
         4,
         {{kOpen, {}, 1}, {kSave, {1}, 0}, {kBlur, {1}, 2}},
         {{1, "c1"}, {2, "c2"}},
         12},
        {"the first block goes and the block now at line 0 is renumbered",
         {{kOpen, {}, 1}, {kOpen, {}, 2}, {kInvert, {2}, 3}},
         1,
         {{kOpen, {}, 1}, {kInvert, {1}, 2}},
         {{1, "c2"}, {2, "c3"}},
         0},
        {"a chain through two levels; the unrelated block after it moves down",
         {{kOpen, {}, 1}, {kBlur, {1}, 2}, {kInvert, {2}, 3}, {kMedian, {1}, 4}, {kAdd, {3, 4}, 5}, {kInvert, {4}, 6}},
         2,
         {{kOpen, {}, 1}, {kMedian, {1}, 2}, {kInvert, {2}, 3}},
         {{1, "c1"}, {2, "c4"}, {3, "c6"}},
         3},
    };
    for (Case& c : cases) {
        OZO_ProjLogMng logs = Logs(c.log);
        const TextLines before = logs.OperationLog().Lines();
        const TextLines beforeOperands = logs.OperandLog().Lines();
        // A value no case expects, so the check fails if the call leaves the line unset.
        int line = -7;
        ASSERT_TRUE(logs.DeleteOperationChain(c.operand, line)) << c.what;
        EXPECT_TRUE(SameSteps(Steps(logs.OperationLog()), c.after)) << c.what;
        EXPECT_EQ(Records(logs.OperandLog()), c.records) << c.what;
        EXPECT_EQ(line, c.editLine) << c.what;
        // Both logs must keep their lines from before the deletion as the saved copy, with the old
        // ids.
        EXPECT_EQ(logs.OperationLog().SavedLines(), before) << c.what;
        EXPECT_EQ(logs.OperandLog().SavedLines(), beforeOperands) << c.what;
    }
}

TEST(DeleteOperationChain, NoProducerChangesNothing) {
    OZO_ProjLogMng logs = Logs({{kOpen, {}, 1}, {kInvert, {1}, 2}});
    const TextLines before = logs.OperationLog().Lines();
    // Starts positive so that the negative result can only come from the call.
    int line = 5;
    EXPECT_FALSE(logs.DeleteOperationChain(9, line));
    EXPECT_LT(line, 0);
    EXPECT_EQ(logs.OperationLog().Lines(), before);
    // The saved copy stays empty too: a request that finds no producer must not replace what was
    // saved.
    EXPECT_TRUE(logs.OperationLog().SavedLines().empty());
}

TEST(DeleteOperationChain, AFailingDeletionRestoresBothLogs) {
    // The consumer's block never closes, so it cannot be cut out.
    OZO_ProjLogMng logs = Logs({{kOpen, {}, 1}, {kInvert, {1}, 2}});
    TextLines open = logs.OperationLog().Lines();
    // Drops the closing line of the last block, the invert that reads operand 1. The snapshots are
    // taken after this damage, so restoring means getting back the unclosed log.
    open.pop_back();
    logs.TakeOperationLines(open);
    const TextLines before = logs.OperationLog().Lines();
    const TextLines beforeOperands = logs.OperandLog().Lines();
    int line = 0;
    EXPECT_FALSE(logs.DeleteOperationChain(1, line));
    EXPECT_EQ(logs.OperationLog().Lines(), before);
    EXPECT_EQ(logs.OperandLog().Lines(), beforeOperands);
}

TEST(TruncateLog, DropsBlocksAfterTheLineWithTheirOperandRecords) {
    const std::vector<Step> steps = {{kOpen, {}, 1}, {kInvert, {1}, 2}, {kBlur, {2}, 3}};
    struct Case {
        int line;
        size_t keptLines;
        std::vector<std::pair<int, std::string>> records;
        bool baseNameKept;
    } cases[] = {
        {-1, 0, {}, false},
        {0, 1, {}, false},
        {3, 4, {{1, "c1"}}, true},
        {8, 9, {{1, "c1"}, {2, "c2"}}, true},
        {13, 14, {{1, "c1"}, {2, "c2"}, {3, "c3"}}, true},
    };
    for (const Case& c : cases) {
        OZO_ProjLogMng logs = Logs(steps);
        ASSERT_TRUE(logs.AdoptBaseName("/img/a"));
        logs.PauseAt(8);
        logs.TruncateLog(c.line);
        EXPECT_EQ(logs.OperationLog().Lines().size(), c.keptLines) << c.line;
        EXPECT_EQ(Records(logs.OperandLog()), c.records) << c.line;
        EXPECT_EQ(logs.GetBaseName().empty(), !c.baseNameKept) << c.line;
        EXPECT_EQ(logs.PausedAt(), std::nullopt) << c.line;
    }
    OZO_ProjLogMng empty;
    empty.TakeOperandRecords(OpdBlock(4, "kept"));
    // The same call with -1 on a filled operation log clears the operand records, as the first
    // case shows; here there is no block to drop, so the four lines stay.
    empty.TruncateLog(-1);
    EXPECT_EQ(empty.OperandLog().Lines().size(), 4u) << "an empty operation log leaves the operand log";
}

TEST(OperandLog, RemoveTakesOnlyTheFirstBlockOfAnId) {
    OZO_OpdLog log;
    TextLines records;
    for (auto [id, c] : std::vector<std::pair<int, std::string>>{{1, "a"}, {2, "b"}, {1, "again"}, {3, "c"}}) {
        TextLines b = OpdBlock(id, c);
        records.insert(records.end(), b.begin(), b.end());
    }
    log.SetLines(records);
    const TextLines before = log.Lines();
    log.RemoveOperands({7});
    EXPECT_EQ(log.Lines(), before) << "an id without a block";
    log.RemoveOperands({});
    EXPECT_EQ(log.Lines(), before);
    // Id 1 occurs twice; its first block goes and the one commented "again" stays, in its old
    // order after 2.
    log.RemoveOperands({1, 3});
    EXPECT_EQ(Records(log), (std::vector<std::pair<int, std::string>>{{2, "b"}, {1, "again"}}));
}

TEST(OperandLog, RenumberingSwapsAndTouchesEachBlockOnce) {
    OZO_OpdLog log;
    TextLines records;
    for (int id : {2, 3, 4}) {
        TextLines b = OpdBlock(id, "n" + std::to_string(id));
        records.insert(records.end(), b.begin(), b.end());
    }
    log.SetLines(records);
    // Blocks keep their position and only the ids change. Applied one after the other, these two
    // renames would send n3 to 4 and straight back to 3.
    log.RenumberOperands({{3, 4}, {4, 3}});
    EXPECT_EQ(Records(log), (std::vector<std::pair<int, std::string>>{{2, "n2"}, {4, "n3"}, {3, "n4"}}));
    // The ids now stand as 2, 4, 3. Each is looked up once by its old value, giving 3, 5, 4;
    // renaming in sequence would carry all three to 5.
    log.RenumberOperands({{2, 3}, {3, 4}, {4, 5}});
    EXPECT_EQ(Records(log), (std::vector<std::pair<int, std::string>>{{3, "n2"}, {5, "n3"}, {4, "n4"}}))
        << "a chain of renames moves every block one step only";
}

TEST(OperandLog, ReadFromProjectAppendsTheBlockOrKeepsTheStart) {
    OZO_OpdLog log;
    const TextLines without = {"<Proj>", "<OpLog>", "</OpLog>", "</Proj>"};
    // With no operand block after the start, the given index comes back unchanged and the log
    // stays empty.
    EXPECT_EQ(log.ReadFromProject(without, 2), 2);
    EXPECT_TRUE(log.Lines().empty());
    const TextLines with = {"<Proj>", "<OpLog>", "</OpLog>", "<OpdLog>", "<Opd>", "<OpdId>1</OpdId>", "</Opd>",
                            "</OpdLog>", "</Proj>"};
    // Index 7 is the closing line of the operand block, where a caller can go on reading. The
    // enclosing pair of lines is not stored, only the three between them.
    EXPECT_EQ(log.ReadFromProject(with, 2), 7);
    EXPECT_EQ(log.Lines(), (TextLines{"<Opd>", "<OpdId>1</OpdId>", "</Opd>"}));
}

}  // namespace
