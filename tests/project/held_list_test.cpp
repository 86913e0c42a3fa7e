// A batch's file list is held beside the log while the project is open: the project's text reads
// back byte for byte after any number of passes, and a pass's bookkeeping reads the same lines
// whatever the list's length.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "operations/catalogue/operation_catalogue.h"
#include "operations/operation_families.h"
#include "platform/work_counters.h"
#include "project/project_log_manager.h"

namespace {

// [file list -> 1; invert 1 -> 2; save 2], as a project file holds it.
TextLines ProjectWithList(const std::vector<std::string>& entries, const std::string& chosen) {
    TextLines t = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "<Op>", "<OpCode>122</OpCode>",
                   "<OpdIdDest1>1</OpdIdDest1>", "<OpdPathDest1>" + chosen + "</OpdPathDest1>", "<OpdListDest1>"};
    t.insert(t.end(), entries.begin(), entries.end());
    const TextLines rest = {"</OpdListDest1>",
                            "<OpdTopDest1>10</OpdTopDest1>",
                            "<OpdLeftDest1>10</OpdLeftDest1>",
                            "<OpdBotDest1>100</OpdBotDest1>",
                            "<OpdRghtDest1>130</OpdRghtDest1>",
                            "</Op>",
                            "<Op>",
                            "<OpCode>5</OpCode>",
                            "<OpdIdSrc1>1</OpdIdSrc1>",
                            "<OpdIdDest1>2</OpdIdDest1>",
                            "</Op>",
                            "<Op>",
                            "<OpCode>2</OpCode>",
                            "<OpdIdSrc1>2</OpdIdSrc1>",
                            "<OpdPathSrc1>/out/x</OpdPathSrc1>",
                            "</Op>",
                            "</OpLog>",
                            "<OpdLog>",
                            "</OpdLog>",
                            "</Proj>"};
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

std::vector<std::string> Entries(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("/data/tile" + std::to_string(i) + ".tif");
    return out;
}

// What the toolbar's Run does to the log before it re-runs a pass, and what the re-run reads: the
// block it starts from, built into its operation.
int MakePass(OZO_ProjLogMng& logs) {
    if (logs.NextBatchItem() != 0) return -1;
    int line = 0;
    // The first file is the one the block records already: the pass starts at the block.
    if (logs.FindBatchStartLine(line) != 0) line = logs.OperationLog().FindProducer(logs.ChosenBatchItems().begin()->first);
    std::unique_ptr<OZO_Oper> op(CreateOperation(logs.OperationLog().GetOpCode(line)));
    if (!op || logs.OperationLog().LoadOperationParameters(line, op.get()) != 0) return -1;
    return line;
}

TEST(HeldList, TheProjectReadsBackByteForByteBeforeAndAfterPasses) {
    // An escaped entry, one with a space, and a list whose entries are not all paths stay as written.
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        bool held;
    };
    const Case cases[] = {
        {"plain", Entries(5), true},
        {"escaped and spaced", {"/data/a&amp;b.tif", "/data/with space.tif", "/data/c.tif"}, true},
        {"a relative entry", {"/data/a.tif", "relative.tif"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLines file = ProjectWithList(c.entries, c.entries.front());
        OZO_ProjLogMng logs;
        logs.ParseProjectText(file);
        // The list is held once: the log keeps a line for it, the file its entries.
        EXPECT_EQ(logs.OperationLog().Lines().size(), 21 + (c.held ? 1 : c.entries.size()));
        logs.BuildProjectText();
        EXPECT_EQ(logs.ProjectLines(), file);
        if (!c.held) continue;

        std::vector<std::string> paths;
        for (const std::string& e : c.entries) paths.push_back(UnescapeElementText(e));
        ASSERT_EQ(logs.AddFileList(1, paths), 0);
        for (size_t pass = 0; pass < paths.size(); ++pass) ASSERT_GE(MakePass(logs), 0) << pass;
        logs.BuildProjectText();
        // The last pass's file is the block's chosen one, escaped as the file escapes it.
        EXPECT_EQ(logs.ProjectLines(), ProjectWithList(c.entries, c.entries.back()));
        // Read back, the saved text holds the same list and saves the same bytes.
        OZO_ProjLogMng again;
        again.ParseProjectText(logs.ProjectLines());
        again.BuildProjectText();
        EXPECT_EQ(again.ProjectLines(), logs.ProjectLines());
    }
}

TEST(HeldList, APassReadsTheSameLinesWhateverTheListsLength) {
    // Lines of text copied out and operations built by a pass, at 100 and at 10,000 files.
    auto perPass = [](int n) {
        OZO_ProjLogMng logs;
        logs.ParseProjectText(ProjectWithList(Entries(n), "/data/tile0.tif"));
        EXPECT_EQ(logs.AddFileList(1, Entries(n)), 0);
        EXPECT_GE(MakePass(logs), 0);
        const ozo::WorkCounts before = ozo::Work().Now();
        for (int pass = 1; pass <= 3; ++pass) EXPECT_EQ(MakePass(logs), 0) << pass;
        const ozo::WorkCounts after = ozo::Work().Now();
        return std::pair<uint64_t, uint64_t>{after.linesRead - before.linesRead,
                                             after.operationsBuilt - before.operationsBuilt};
    };
    const auto small = perPass(100), large = perPass(10000);
    EXPECT_GT(small.first, 0u);
    EXPECT_EQ(large.first, small.first);
    EXPECT_EQ(large.second, small.second);
}

TEST(HeldList, MessagesNameTheFilesLines) {
    const std::vector<std::string> entries = Entries(7);
    OZO_ProjLogMng logs;
    logs.ParseProjectText(ProjectWithList(entries, entries.front()));
    const OZO_OperLog& log = logs.OperationLog();
    // The invert block's "<Op>" line: in the file, after the seven entries.
    const int invert = log.FindProducer(2) + 1;
    ASSERT_EQ(log.Lines()[size_t(invert)], "<Op>");
    const TextLines file = log.FileLines();
    EXPECT_EQ(file[size_t(log.FileLineOf(invert))], "<Op>");
    EXPECT_EQ(log.FileLineOf(invert), invert + 6);
    EXPECT_EQ(log.FileLineCount(), int(file.size()));
    EXPECT_EQ(log.FileLineOf(3), 3);
}

// The file's numbering follows a record rewritten in place, which keeps the log's index: a held list
// gone from the block, back again, or left as it was. Each "<Op>" line is numbered where the file's
// own lines hold it.
TEST(HeldList, LinesAreNumberedAsTheFileHoldsThemAfterEveryRewrite) {
    OZO_ProjLogMng logs;
    logs.ParseProjectText(ProjectWithList(Entries(7), "/data/tile0.tif"));
    const OZO_OperLog& log = logs.OperationLog();
    // A record is rewritten in place where the run stands, as a region selection's step is.
    const auto rewrite = [&logs](const TextLines& record, int open) {
        logs.MoveCurrentLine(open);
        return logs.RewriteCurrentRecord(record);
    };
    const int listOpen = 0, invertOpen = log.FindProducer(2) + 1;
    const auto recordAt = [&log](int position) {
        TextLines content;
        ExtractElementLines(log.Lines(), "Op", position, content);
        return content;
    };
    const TextLines heldRecord = recordAt(listOpen);
    TextLines plainRecord = heldRecord;
    for (std::string& line : plainRecord)
        if (IsHeldListLine(line)) line = "/data/one.tif";
    ASSERT_NE(plainRecord, heldRecord);
    TextLines invertRecord = recordAt(invertOpen);
    invertRecord[0] = "<OpCode>6</OpCode>";
    struct Case {
        const char* name;
        std::function<void()> write;
        size_t entries;  // in the file's list
    };
    const Case cases[] = {
        {"as read", [] {}, 7},
        {"a pass", [&] { ASSERT_EQ(logs.AddFileList(1, Entries(7)), 0); ASSERT_EQ(MakePass(logs), 0); ASSERT_EQ(MakePass(logs), 0); }, 7},
        {"the list's line made an entry", [&] { ASSERT_EQ(rewrite(plainRecord, listOpen), 0); }, 1},
        {"another block rewritten", [&] { ASSERT_EQ(rewrite(invertRecord, invertOpen), 0); }, 1},
        {"the list held again", [&] { ASSERT_EQ(rewrite(heldRecord, listOpen), 0); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked first, so that the write finds the index built.
        log.FileLineCount();
        const uint64_t indexed = ozo::Work().Now().linesIndexed;
        c.write();
        const TextLines file = log.FileLines();
        EXPECT_EQ(file.size(), log.Lines().size() + c.entries - 1);
        std::vector<int> opens, numbered;
        for (size_t i = 0; i < file.size(); ++i)
            if (file[i] == "<Op>") opens.push_back(int(i));
        for (size_t i = 0; i < log.Lines().size(); ++i)
            if (log.Lines()[i] == "<Op>") numbered.push_back(log.FileLineOf(int(i)));
        EXPECT_EQ(numbered, opens);
        EXPECT_EQ(log.FileLineCount(), int(file.size()));
        EXPECT_EQ(ozo::Work().Now().linesIndexed, indexed) << "the index kept over the write";
    }
}

TEST(HeldList, AConvertedInputHoldsItsListAndGivesItToTheOperation) {
    OZO_ProjLogMng logs;
    logs.ParseProjectText(ProjectWithList({"/data/a.tif"}, "/data/a.tif"));
    // Made back into an open-file block, then into a list again, as the File batch command does.
    const std::vector<std::string> files = Entries(1000);
    const int open = logs.ConvertToFileList(1, files);
    ASSERT_GE(open, 0);
    EXPECT_LT(logs.OperationLog().Lines().size(), 40u);
    std::unique_ptr<OZO_Oper> op(CreateOperation(122));
    ASSERT_EQ(logs.OperationLog().LoadOperationParameters(open, op.get()), 0);
    std::vector<std::string> read;
    op->GetFileList(read);
    EXPECT_EQ(read, files);
    const TextLines file = logs.OperationLog().FileLines();
    EXPECT_EQ(file.size(), logs.OperationLog().Lines().size() + files.size() - 1);
    EXPECT_EQ(file[5], files[0]);
    EXPECT_EQ(file[4 + files.size()], files.back());
}

}  // namespace
