/*
 * Loads, rebuilds, validates and saves project files, and compares the results byte for byte with
 * hand-written ones. A file's text becomes lines, the lines are parsed into settings, operation
 * and operand logs held by one OZO_ProjLogMng, and BuildProjectText turns those logs back into the
 * lines that a save writes. A log has to be parsed or filled before the text is built from it. The
 * failure tests put an existing target in place first and check that a refused save leaves it as
 * it was. Tests share no state, since the fixture gives each of its tests a new temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/operand.h"
#include "operations/operation_families.h"
#include "project/project_log_manager.h"
#include "project/run/project_settings.h"
#include "tests/support/file_size_limit.h"
#include "project/project_file.h"

using namespace OZOengine::status_codes;

namespace {

namespace fs = std::filesystem;

// Hand-written project files.
fs::path Golden(const char* name) { return fs::path(OZO_TEST_PROJECTS) / name; }

// Binary mode keeps carriage returns and line feeds as stored, which the byte comparisons depend
// on. A path that cannot be opened gives an empty string rather than an error.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation lets a test reuse one path for several contents without a tail of the longer one
// staying behind.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// In C++20 u8string() yields char8_t, which does not convert to std::string, so the bytes are
// copied one by one. The project functions take their paths in this UTF-8 form.
std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

class ProjectFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on paths below a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // A path in the test's folder; the name may hold any UTF-8.
    fs::path In(const std::string& name) const {
        // Both parts go through char8_t strings because a path built from plain char would be read
        // in the platform's narrow encoding.
        const QByteArray base = dir_.path().toUtf8();
        return fs::path(std::u8string(base.begin(), base.end())) / fs::path(std::u8string(name.begin(), name.end()));
    }
    // Its destructor removes the folder with its contents, so tests leave their files in place.
    QTemporaryDir dir_;
};

TEST_F(ProjectFile, GoldenFilesParseAndBuildBackByteIdentical) {
    for (const char* name : {"empty_log.ozj", "open_invert_save.ozj", "settings_reloaded.ozj", "file_list.ozj"}) {
        const std::string bytes = ReadBytes(Golden(name));
        // An unreadable golden file would otherwise show up as an empty expected text.
        ASSERT_FALSE(bytes.empty()) << name;
        OZO_ProjLogMng logs;
        ASSERT_TRUE(LoadProject(Utf8(Golden(name)), logs)) << name;
        EXPECT_EQ(ValidateProjectText(logs.ProjectLines()), "") << name;
        // The lines held so far are those that were loaded. Building replaces them with text made
        // from the parsed logs, so the comparison below fails if parsing dropped or reordered
        // anything.
        logs.BuildProjectText();
        EXPECT_EQ(JoinProjectLines(logs.ProjectLines()), bytes) << name;

        // The real save writes the same bytes.
        const fs::path copy = In(std::string("saved ") + name);
        // The third argument is a step that may change the logs before the write; nullptr means
        // the logs are saved as they are.
        const ProjectSaveResult saved = SaveProject(Utf8(copy), logs, nullptr);
        EXPECT_TRUE(saved.saved) << saved.message;
        EXPECT_EQ(ReadBytes(copy), bytes) << name;
    }
}

TEST_F(ProjectFile, GoldenContentReachesTheLogs) {
    OZO_ProjLogMng logs;
    ASSERT_TRUE(LoadProject(Utf8(Golden("open_invert_save.ozj")), logs));
    EXPECT_TRUE(logs.SettingsLines().empty());
    EXPECT_EQ(logs.OperationLog().Lines().size(), 32u);
    // A copy, so that the expected lines and the text to parse stay fixed while logs is parsed a
    // second time.
    const OZO_ProjLogMng first = logs;
    logs.ParseProjectText(first.ProjectLines());
    EXPECT_EQ(logs.OperationLog().Lines(), first.OperationLog().Lines()) << "a second parse replaces, not appends";
    EXPECT_EQ(logs.OperandLog().Lines(), first.OperandLog().Lines());
    EXPECT_EQ(logs.OperandLog().Lines(),
              (TextLines{"<Opd>", "<OpdId>2</OpdId>", "<OpdCommt>inverted plate</OpdCommt>", "<OpdPalette>3</OpdPalette>", "</Opd>"}));
    // Every block is a record its operation reads and the block check passes.
    const int positions[] = {0, 8, 21};
    const int codes[] = {1, 5, 2};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(logs.OperationLog().GetOpCode(positions[i]), codes[i]);
        // CreateOperation hands over a raw pointer that the caller owns, here and in the later
        // tests.
        std::unique_ptr<OZO_Oper> op(CreateOperation(codes[i]));
        EXPECT_EQ(logs.OperationLog().LoadOperationParameters(positions[i], op.get()), 0) << codes[i];
        TextLines content;
        ExtractElementLines(logs.OperationLog().Lines(), "Op", positions[i], content);
        EXPECT_EQ(CheckBlockRecord(content), 0) << codes[i];
    }
    std::vector<InputFileInfo> files;
    std::vector<InputValInfo> values;
    logs.OperationLog().GetOperationInputs(files, values);
    // The log has three blocks but one input: the opened file counts, while the path of the save
    // operation, code 2, does not.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "/data/cells/plate 1.tif");

    OZO_ProjLogMng settings;
    ASSERT_TRUE(LoadProject(Utf8(Golden("settings_reloaded.ozj")), settings));
    OZO_ProjSet set;
    EXPECT_EQ(set.ReadLines(settings.SettingsLines()), 0);
    EXPECT_EQ(set.Comment().toStdString(), "cells, batch 3");
    // EXPECT_EQ compares doubles exactly, so the number text in the file must convert to the very
    // value of the literal, without tolerance.
    EXPECT_EQ(set.UnitsPerPixel(), 0.5);
    EXPECT_EQ(set.MetersPerUnit(), 0.001);
    EXPECT_EQ(set.Calibrated(), 1);

    OZO_ProjLogMng list;
    ASSERT_TRUE(LoadProject(Utf8(Golden("file_list.ozj")), list));
    // Code 122 is the operation that holds a list of files, which is read back in the order it was
    // written.
    std::unique_ptr<OZO_Oper> op(CreateOperation(122));
    ASSERT_EQ(list.OperationLog().LoadOperationParameters(0, op.get()), 0);
    std::vector<std::string> names;
    op->GetFileList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"/data/run/a.tif", "/data/run/b.tif", "/data/run/c.tif"}));
}

TEST_F(ProjectFile, VariantsReadToTheSameContent) {
    for (const char* name : {"open_invert_save.ozj", "settings_reloaded.ozj", "empty_log.ozj"}) {
        const std::string bytes = ReadBytes(Golden(name));
        OZO_ProjLogMng reference;
        // The reference is parsed straight from the bytes in memory, so the variants are measured
        // against a result that did not pass through LoadProject.
        reference.ParseProjectText(SplitProjectBytes(bytes));

        std::string crlf;
        // Puts a carriage return before each line feed, so "a\nb\n" becomes "a\r\nb\r\n".
        for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // Dropping one byte removes just the last line feed, as the golden files end in one. The
        // CRLF text loses two bytes in the list below for the same reason.
        const std::string noFinalLf = bytes.substr(0, bytes.size() - 1);
        for (const std::string& variant : {crlf, noFinalLf, crlf.substr(0, crlf.size() - 2)}) {
            const fs::path path = In("variant.ozj");
            WriteBytes(path, variant);
            OZO_ProjLogMng logs;
            ASSERT_TRUE(LoadProject(Utf8(path), logs));
            EXPECT_EQ(logs.ProjectLines(), reference.ProjectLines()) << name;
            EXPECT_EQ(logs.OperationLog().Lines(), reference.OperationLog().Lines()) << name;
            EXPECT_EQ(logs.OperandLog().Lines(), reference.OperandLog().Lines()) << name;
            EXPECT_EQ(logs.SettingsLines(), reference.SettingsLines()) << name;
            EXPECT_EQ(ValidateProjectText(logs.ProjectLines()), "") << "a hand-edited end is accepted: " << name;
        }
    }
}

TEST_F(ProjectFile, NewSettingsFormSavesBackWithOneClosingLine) {
    OZO_ProjLogMng reloaded;
    ASSERT_TRUE(LoadProject(Utf8(Golden("settings_reloaded.ozj")), reloaded));
    OZO_ProjLogMng fresh;
    ASSERT_TRUE(LoadProject(Utf8(Golden("settings_new.ozj")), fresh));
    // The two files differ in bytes but give equal settings lines after a load, so whatever sets
    // the new form apart is gone once it is parsed.
    EXPECT_EQ(fresh.SettingsLines(), reloaded.SettingsLines());
    EXPECT_EQ(fresh.SettingsLines().front(), "<ProjectSettings>");
    EXPECT_EQ(fresh.OperationLog().Lines(), reloaded.OperationLog().Lines());
    fresh.BuildProjectText();
    // Saving a loaded new form therefore gives the reloaded form. That form builds back to itself,
    // as the first test shows, so the text changes once and then stays stable.
    EXPECT_EQ(JoinProjectLines(fresh.ProjectLines()), ReadBytes(Golden("settings_reloaded.ozj")));

    // The settings writer's form, built here, is the hand-written new form.
    OZO_ProjLogMng built;
    OZO_ProjSet set;
    set.ChangeComment("cells, batch 3");
    set.Calibrate(0.5, 0.001);
    // These lines come straight from the settings object and not from a load, which is why the
    // text built from them matches settings_new.ozj and not settings_reloaded.ozj.
    built.TakeSettingsLines(set.SettingsLines());
    built.TakeOperationLines(reloaded.OperationLog().Lines());
    built.BuildProjectText();
    EXPECT_EQ(JoinProjectLines(built.ProjectLines()), ReadBytes(Golden("settings_new.ozj")));
}

TEST_F(ProjectFile, BuildLayoutRules) {
    OZO_ProjLogMng logs;
    logs.TakeSettingsLines({"<ProjectSettings>"});
    // The operand record is complete, yet no operand block appears in the result: without
    // operation lines it is left out.
    logs.TakeOperandRecords({"<Opd>", "<OpdId>1</OpdId>", "</Opd>"});
    logs.BuildProjectText();
    EXPECT_EQ(logs.ProjectLines(), (TextLines{"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "</OpLog>", "</Proj>"}))
        << "one settings line and an empty operation log write neither block";
}

TEST_F(ProjectFile, Validation) {
    // The order of the checks shows in the case "neither": it lacks both closing tags and gets the
    // message about operations, so the log is looked for before the end of the project. Its
    // opening <OpLog> alone does not count as a log.
    struct Case {
        const char* what;
        TextLines lines;
        const char* message;
    } cases[] = {
        {"complete", {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "</OpLog>", "</Proj>"}, ""},
        {"no </Proj>", {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "</OpLog>"}, "Not a valid OZO project"},
        {"no OpLog", {"<?xml version=\"1.0\" ?>", "<Proj>", "</Proj>"}, "No operations in the project"},
        {"neither", {"<?xml version=\"1.0\" ?>", "<OpLog>"}, "No operations in the project"},
        {"nothing", {}, "Supplied OZO project file is invalid"},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidateProjectText(c.lines), c.message) << c.what;
    EXPECT_EQ(kReloadErrorCaption, "Reload error");
    EXPECT_EQ(kSaveProjectErrorCaption, "Save project error");
}

TEST_F(ProjectFile, BlockCheckRefusesWhatCannotBeMade) {
    // Builds a code 5 record whose source frame spans 10 to 130, a width of 120. The varying
    // values are passed as text so that a case can hold numbers too large for an int.
    const auto unit = [](const std::string& src, const std::string& dest, const std::string& left,
                         const std::string& right) {
        return TextLines{"<OpCode>5</OpCode>",       "<OpdIdSrc1>" + src + "</OpdIdSrc1>",
                         "<OpdIdDest1>" + dest + "</OpdIdDest1>",
                         "<OpdTopSrc1>10</OpdTopSrc1>", "<OpdLeftSrc1>10</OpdLeftSrc1>",
                         "<OpdBotSrc1>100</OpdBotSrc1>", "<OpdRghtSrc1>130</OpdRghtSrc1>",
                         "<OpdTopDest1>10</OpdTopDest1>", "<OpdLeftDest1>" + left + "</OpdLeftDest1>",
                         "<OpdBotDest1>100</OpdBotDest1>", "<OpdRghtDest1>" + right + "</OpdRghtDest1>"};
    };
    // A selection follows looser rules than a frame: it may be empty or as large as an image, but
    // its edges may not be reversed.
    const auto select = [](int top, int left, int bottom, int right) {
        return TextLines{"<OpCode>47</OpCode>", "<OpdIdSrc1>1</OpdIdSrc1>", "<OpdIdDest1>2</OpdIdDest1>",
                         "<OpdTopSelect>" + std::to_string(top) + "</OpdTopSelect>",
                         "<OpdLeftSelect>" + std::to_string(left) + "</OpdLeftSelect>",
                         "<OpdBotSelect>" + std::to_string(bottom) + "</OpdBotSelect>",
                         "<OpdRghtSelect>" + std::to_string(right) + "</OpdRghtSelect>"};
    };
    // Width is right minus left: 180 to 300 gives 120 and passes, 180 to 301 gives 121 and is
    // refused. 4294967596 is 2^32 + 300, so a reader that cut it to 32 bits would see 300 and
    // accept it. The far corner is just 100 wide, so its position is what gets it refused. Ids
    // pass from 1 to 100000, with both ends included.
    struct Case {
        const char* what;
        TextLines record;
        int status;
    } cases[] = {
        {"a cell-sized frame", unit("1", "2", "180", "300"), 0},
        {"ids at the range ends", unit("1", "100000", "180", "300"), 0},
        {"zero-wide frame", unit("1", "2", "180", "180"), ST_PROJECT_INVALID},
        {"reversed frame", unit("1", "2", "300", "180"), ST_PROJECT_INVALID},
        {"frame wider than a cell", unit("1", "2", "180", "301"), ST_PROJECT_INVALID},
        {"10^7-wide frame", unit("1", "2", "0", "10000000"), ST_PROJECT_INVALID},
        {"99999999999-wide frame", unit("1", "2", "0", "99999999999"), ST_PROJECT_INVALID},
        {"wraps to a small int", unit("1", "2", "180", "4294967596"), ST_PROJECT_INVALID},
        {"far corner", unit("1", "2", "-2000000", "-1999900"), ST_PROJECT_INVALID},
        {"id 0", unit("0", "2", "180", "300"), ST_PROJECT_INVALID},
        {"id -3", unit("1", "-3", "180", "300"), ST_PROJECT_INVALID},
        {"id past the operand range", unit("100001", "2", "180", "300"), ST_PROJECT_INVALID},
        {"empty selection", select(0, 0, 0, 0), 0},
        {"zero-wide selection", select(5, 7, 40, 7), 0},
        {"image-sized selection", select(0, 0, 3000, 4000), 0},
        {"reversed selection", select(0, 10, 40, 9), ST_PROJECT_INVALID},
        {"selection corner too far", select(0, 0, 10, 1000001), ST_PROJECT_INVALID},
        {"missing edges are the reader's to report", {"<OpCode>5</OpCode>", "<OpdLeftDest1>7</OpdLeftDest1>"}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckBlockRecord(c.record), c.status) << c.what;
        // A stray line leaves the record to be checked line by line, with the same answer.
        TextLines stray = c.record;
        // The line goes in after the operation code, so the record still starts with its code. The
        // assertion below makes sure that the other way of reading is really the one under test.
        stray.insert(stray.begin() + 1, "note: a <b> c");
        ASSERT_FALSE(RecordView(stray).Tabled());
        EXPECT_EQ(CheckBlockRecord(stray), c.status) << c.what << ", read line by line";
    }
}

// User text that holds tag text or line breaks survives a save and a load unchanged.
TEST_F(ProjectFile, EscapedTextSurvivesSaveAndLoad) {
    // The paths hold closing and opening tags, both kinds of line break, and text that already
    // looks escaped. "/c/a&lt;b.tif" has to come back with those same characters and not with a
    // "<", so reading must tell user text from the escapes that saving adds.
    const std::string tricky[] = {"/a/</Op>/x.tif", "/b/<Proj>.tif", "/c/a&lt;b.tif", "/d/line\r\nbreak.tif",
                                  "/e/only\nlf</ProjectSettings>.tif", "/f/&amp;&#10;&#13;.tif"};
    OZO_ProjLogMng logs;
    int id = 1;
    std::vector<std::string> listed;
    for (const std::string& path : tricky) {
        // The second and fourth values move by 100 with each id, 110 and 200 for id 1, then 210
        // and 300 for id 2, so the opened frames do not overlap.
        OZO_ifopenOp open(id, path, OZO_Rect{10, 10 + 100 * id, 130, 100 + 100 * id});
        logs.AppendBlock(open.recordLines);
        auto save = std::unique_ptr<OZO_Oper>(CreateSaveOperation(id, path, OZO_Rect{10, 10, 130, 100}, 1));
        logs.AppendBlock(save->recordLines);
        OZO_Operand operand;
        operand.SetId(id);
        operand.SetComment("comment of " + path);
        // Called after both setters, so that the record lines taken next carry the new id and
        // comment.
        operand.UpdateRecord();
        TextLines block;
        WrapBlock("Opd", operand.RecordLines(), block);
        // The operand log is handed over whole on each turn, so the new block is added to a copy
        // of the earlier ones.
        TextLines records = logs.OperandLog().Lines();
        records.insert(records.end(), block.begin(), block.end());
        logs.TakeOperandRecords(records);
        listed.push_back(path);
        ++id;
    }
    OZO_ifListOp list;
    // After the six paths id stands at 7, a number no other operation uses, and the lookup of the
    // producer further down relies on that.
    list.destinationIds = {id};
    list.destinationFrames = {OZO_Rect{10, 10, 130, 100}};
    list.SetFileList(listed);
    // The fields were set directly, so the record lines have to be written from them before they
    // are appended.
    list.WriteRecord();
    logs.AppendBlock(list.recordLines);
    OZO_ProjSet set;
    set.ChangeComment(QString::fromUtf8("</ProjectSettings>\nzweite Zeile <Op> &lt;"));
    logs.TakeSettingsLines(set.SettingsLines());

    const fs::path path = In("tricky.ozj");
    ASSERT_TRUE(SaveProject(Utf8(path), logs, nullptr).saved);
    const std::string bytes = ReadBytes(path);
    // One of the paths holds "\r\n". A raw carriage return would end a line on loading and cut the
    // path in two, so it must reach the file in escaped form.
    EXPECT_EQ(bytes.find('\r'), std::string::npos);

    OZO_ProjLogMng loaded;
    ASSERT_TRUE(LoadProject(Utf8(path), loaded));
    EXPECT_EQ(ValidateProjectText(loaded.ProjectLines()), "");
    EXPECT_EQ(loaded.OperationLog().FileLines(), logs.OperationLog().FileLines());
    EXPECT_EQ(loaded.OperandLog().Lines(), logs.OperandLog().Lines());
    OZO_ProjSet readSet;
    ASSERT_EQ(readSet.ReadLines(loaded.SettingsLines()), 0);
    EXPECT_EQ(readSet.Comment(), set.Comment());

    std::vector<InputFileInfo> files;
    std::vector<InputValInfo> values;
    loaded.OperationLog().GetOperationInputs(files, values);
    // Six opened files and the file list make seven inputs; the six save operations add none. The
    // opened files come first, in the order they were appended.
    ASSERT_EQ(files.size(), std::size(tricky) + 1);
    for (size_t i = 0; i < std::size(tricky); ++i) EXPECT_EQ(files[i].path, tricky[i]);
    int position = 0;
    for (size_t i = 0; i < std::size(tricky); ++i) {
        // Ids start at 1 and the array at 0, hence the added one. Code 2 picks the save operation
        // among those that use the operand.
        position = loaded.OperationLog().FindConsumerByCode(static_cast<int>(i) + 1, 2);
        std::unique_ptr<OZO_Oper> save(CreateOperation(2));
        ASSERT_EQ(loaded.OperationLog().LoadOperationParameters(position, save.get()), 0);
        EXPECT_EQ(save->sourceNames.at(0), tricky[i]);
    }
    std::unique_ptr<OZO_Oper> readList(CreateOperation(122));
    ASSERT_EQ(loaded.OperationLog().LoadOperationParameters(loaded.OperationLog().FindProducer(id), readList.get()), 0);
    std::vector<std::string> readNames;
    readList->GetFileList(readNames);
    EXPECT_EQ(readNames, listed);
    TextLines content;
    for (int p = 0, i = 0; i < static_cast<int>(std::size(tricky)); ++i) {
        content.clear();
        // The returned position is where the search for the next operand goes on, so the loop
        // walks the blocks in order. The lines are emptied first so that they hold one operand at
        // a time.
        p = ExtractElementLines(loaded.OperandLog().Lines(), "Opd", p, content);
        OZO_Operand operand;
        operand.SetRecordLines(content);
        operand.ReadRecord();
        EXPECT_EQ(operand.Comment(), "comment of " + tricky[i]);
    }
}

TEST_F(ProjectFile, PlainTextIsWrittenAsBeforeAndOldFilesReadTheSame) {
    // Holds "&", ">" and multi-byte characters, none of which can be mistaken for a tag or an
    // escape, so the record must show them unchanged.
    const std::string plain = "/data/R&D/größe>1 \xE6\x97\xA5\xE6\x9C\xAC.tif";
    OZO_ifopenOp open(1, plain, OZO_Rect{10, 10, 130, 100});
    EXPECT_EQ(open.recordLines.at(2), "<OpdPathDest1>" + plain + "</OpdPathDest1>");

    // A file in the raw form, as older builds wrote it.
    const fs::path path = In("old.ozj");
    // The path and the comment stand here with bare "&" and ">". Reading must accept them as they
    // are and not treat every ampersand as the start of an escape.
    WriteBytes(path, "<?xml version=\"1.0\" ?>\n<Proj>\n<OpLog>\n<Op>\n<OpCode>1</OpCode>\n<OpdIdDest1>1</OpdIdDest1>\n"
                     "<OpdPathDest1>" + plain + "</OpdPathDest1>\n<OpdTopDest1>10</OpdTopDest1>\n"
                     "<OpdLeftDest1>10</OpdLeftDest1>\n<OpdBotDest1>100</OpdBotDest1>\n"
                     "<OpdRghtDest1>130</OpdRghtDest1>\n</Op>\n</OpLog>\n<OpdLog>\n<Opd>\n<OpdId>1</OpdId>\n"
                     "<OpdCommt>5 > 3 & R&D</OpdCommt>\n</Opd>\n</OpdLog>\n</Proj>\n");
    OZO_ProjLogMng logs;
    ASSERT_TRUE(LoadProject(Utf8(path), logs));
    std::vector<InputFileInfo> files;
    std::vector<InputValInfo> values;
    logs.OperationLog().GetOperationInputs(files, values);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, plain);
    OZO_Operand operand;
    TextLines block;
    ExtractBlockLines(logs.OperandLog().Lines(), "Opd", block);
    operand.SetRecordLines(block);
    operand.ReadRecord();
    EXPECT_EQ(operand.Comment(), "5 > 3 & R&D");
    // Either result of UpdateRecord passes; what fails is an update that also changed the comment
    // line, which would rewrite old text on the next save.
    EXPECT_FALSE(operand.UpdateRecord() && operand.RecordLines().at(1) != "<OpdCommt>5 > 3 & R&D</OpdCommt>");
}

TEST_F(ProjectFile, NonAsciiProjectPathsRoundTrip) {
    for (const std::string name : {"Proj\xC3\xA9kt \xE6\x97\xA5\xE6\x9C\xAC.ozj", "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.ozj"}) {
        OZO_ProjLogMng logs;
        ASSERT_TRUE(LoadProject(Utf8(Golden("open_invert_save.ozj")), logs));
        const fs::path path = In(name);
        ASSERT_TRUE(SaveProject(Utf8(path), logs, nullptr).saved);
        // Asks the file system itself for the name. A save and a load that both garbled it in the
        // same way would still agree with each other, but this check would fail.
        EXPECT_TRUE(fs::exists(path));
        OZO_ProjLogMng again;
        ASSERT_TRUE(LoadProject(Utf8(path), again));
        EXPECT_EQ(again.ProjectLines(), logs.ProjectLines());
    }
    OZO_ProjLogMng missing;
    // A load that fails returns false and leaves the log manager without project lines.
    EXPECT_FALSE(LoadProject(Utf8(In("absent.ozj")), missing));
    EXPECT_TRUE(missing.ProjectLines().empty());
}

TEST_F(ProjectFile, FailedSavesLeaveThePreviousFile) {
    const fs::path path = In("kept.ozj");
    const std::string previous = ReadBytes(Golden("open_invert_save.ozj"));
    WriteBytes(path, previous);

    OZO_ProjLogMng logs;
    logs.AppendBlock({"<OpCode>1</OpCode>"});
    // The step empties the operation log before it raises, so the save stops when the logs are
    // already changed. SaveProject reports the raised status and its message in the result, and
    // the file on disk must not show the change.
    const ProjectSaveResult refused = SaveProject(Utf8(path), logs, [](OZO_ProjLogMng& l) {
        l.TakeOperationLines({});
        OZOengine::RaiseStatus(ST_PROJECT_NO_BATCH_LIST);
    });
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.status, ST_PROJECT_NO_BATCH_LIST);
    EXPECT_EQ(refused.message, "Expected batch destination file list is missing from the project file");
    EXPECT_EQ(ReadBytes(path), previous);

    // A target that is a folder cannot be replaced.
    const fs::path folder = In("folder.ozj");
    fs::create_directory(folder);
    const ProjectSaveResult onFolder = SaveProject(Utf8(folder), logs, nullptr);
    EXPECT_FALSE(onFolder.saved);
    EXPECT_FALSE(onFolder.message.empty());
    EXPECT_TRUE(fs::is_directory(folder));

    // A good save replaces the file whole.
    OZO_ProjLogMng small;
    const ProjectSaveResult good = SaveProject(Utf8(path), small, nullptr);
    EXPECT_TRUE(good.saved) << good.message;
    EXPECT_EQ(ReadBytes(path), ReadBytes(Golden("empty_log.ozj")));
}

TEST_F(ProjectFile, SaveOntoAFullDiskLeavesThePreviousFileAndSaysWhy) {
    const fs::path path = In("full.ozj");
    const std::string previous = ReadBytes(Golden("open_invert_save.ozj"));
    WriteBytes(path, previous);
    OZO_ProjLogMng logs;
    ASSERT_TRUE(LoadProject(Utf8(Golden("file_list.ozj")), logs));
    // Declared outside the block so that the checks run after the size limit object is destroyed
    // and ordinary writes work again.
    ProjectSaveResult result;
    {
        // Room for a part of the new text only.
        ozotest::FileSizeLimit full(64);
        ASSERT_TRUE(full.Applied());
        result = SaveProject(Utf8(path), logs, nullptr);
    }
    EXPECT_FALSE(result.saved);
    // "File too large" is the system's text for EFBIG, the error a write gets at a file size
    // limit. A disk that is really full reports a different one.
    EXPECT_EQ(result.message, "Cannot write the project file " + Utf8(path) + ": File too large");
    EXPECT_EQ(ReadBytes(path), previous);
    // The folder holds just the target, so the failed save left no partly written file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// A project saved onto a named pipe is refused unopened, with what the target is; the pipe stays. A
// reader holds the pipe open, so that a save that wrote into it would end rather than wait.
TEST_F(ProjectFile, SaveOntoAPipeIsRefusedAndSaysWhy) {
    const fs::path path = In("pipe.ozj");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Without O_NONBLOCK, opening the read end would wait until some writer opened the pipe, and
    // the test would hang here.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OZO_ProjLogMng logs;
    ASSERT_TRUE(LoadProject(Utf8(Golden("file_list.ozj")), logs));
    const ProjectSaveResult result = SaveProject(Utf8(path), logs, nullptr);
    char byte = 0;
    // A result of 1 would mean that the save wrote into the pipe. With no writer read gives 0, and
    // with a silent one it gives -1, so both are accepted.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.message, "Cannot write the project file " + Utf8(path) + ": Is a named pipe, not a regular file");
    EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ProjectFile, SaveIntoAReadOnlyFolderLeavesThePreviousFile) {
    const fs::path folder = In("locked");
    fs::create_directory(folder);
    const fs::path path = folder / "p.ozj";
    const std::string previous = ReadBytes(Golden("file_list.ozj"));
    WriteBytes(path, previous);
    // Existing files can still be reached, but no entry can be added, renamed or removed. The file
    // keeps its own write permission, so a save that overwrote it in place would succeed and fail
    // this test.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Tries to create a file, because the permission bits alone do not tell: root, for example, is
    // not held back by them.
    const bool writable = [&] {
        std::ofstream probe(folder / "probe");
        return static_cast<bool>(probe);
    }();
    if (writable) {
        // Write access is given back on both ways out of the test, as the temporary folder could
        // not be cleared otherwise.
        fs::permissions(folder, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only folders";
    }
    OZO_ProjLogMng logs;
    const ProjectSaveResult result = SaveProject(Utf8(path), logs, nullptr);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(ReadBytes(path), previous);
}

TEST_F(ProjectFile, EmptyProjectTextIsNotWritten) {
    const fs::path path = In("empty.ozj");
    WriteBytes(path, "before\n");
    std::string reason;
    // An empty list is refused before the target is touched, and the reason comes back through the
    // last argument.
    EXPECT_FALSE(WriteProjectFile(Utf8(path), {}, reason));
    EXPECT_EQ(reason, "Project document is empty");
    EXPECT_EQ(ReadBytes(path), "before\n");
    // An empty line within the text is valid content and is written as a bare line feed; just a
    // list without lines is refused.
    EXPECT_TRUE(WriteProjectFile(Utf8(path), {"a", "", "b"}, reason));
    EXPECT_EQ(ReadBytes(path), "a\n\nb\n");
}

// A line ends at LF, CRLF or a lone CR, and an end at the very last byte adds no empty line. In
// "a\r\r\nb" the first CR ends "a" and the CRLF after it ends an empty line, which gives "a", ""
// and "b". The last case passes its length of 7 because a zero byte would otherwise end the string
// early.
TEST(ProjectBytes, SplitKeepsBytesAndTheLastLine) {
    struct Case {
        const char* what;
        std::string bytes;
        TextLines lines;
    } cases[] = {
        {"empty", "", {}},
        {"lf", "a\nb\n", {"a", "b"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"no final lf", "a\nb", {"a", "b"}},
        {"empty lines stay", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"a lone cr ends a line", "a\rb\n", {"a", "b"}},
        {"cr only", "a\rb\r\rc", {"a", "b", "", "c"}},
        {"cr before crlf", "a\r\r\nb", {"a", "", "b"}},
        {"bytes as they are", std::string("\xEF\xBB\xBFx\0y\n", 7), {std::string("\xEF\xBB\xBFx\0y", 6)}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitProjectBytes(c.bytes), c.lines) << c.what;
    // Each line gets a line feed, the last one too, so splitting and joining a text without a
    // final line feed adds one.
    EXPECT_EQ(JoinProjectLines({"a", "", "b"}), "a\n\nb\n");
}

TEST(ProjectBytes, LinesWithoutReadableBlocksAreNoProject) {
    // Blocks are recognised by tags on lines of their own, so valid markup squeezed onto one line
    // does not count. Text with no tags at all still returns true, which leaves the more exact
    // message to ValidateProjectText.
    const struct {
        const char* what;
        TextLines lines;
        bool holds;
    } cases[] = {
        {"no lines", {}, false},
        {"blank lines", {"", "  ", "\t"}, false},
        {"all on one line", {"<?xml version=\"1.0\" ?><Proj><OpLog><Op><OpCode>21</OpCode></Op></OpLog></Proj>"}, false},
        {"empty log on one line", {"<Proj>", "<OpLog></OpLog>", "</Proj>"}, false},
        {"a project", {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>", "</OpLog>", "</Proj>"}, true},
        {"garbage is for the validation to name", {"garbage"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HoldsProjectBlocks(c.lines), c.holds) << c.what;
        // Lines that hold no blocks get the same message as an empty file, so the user sees one
        // text for all of these.
        if (!c.holds) {
            EXPECT_EQ(ValidateProjectText(c.lines), "Supplied OZO project file is invalid") << c.what;
        }
    }
}

}  // namespace
