/*
 * Checks that project settings survive being written as tagged text lines and read back, and that
 * the execution time log builds its file correctly. The settings tests compare exact lines, then
 * feed lines to a second object to see which values change. The log tests follow one order of
 * calls: Begin picks the path, AddEntry and AddTotal queue lines, and Flush empties the queue into
 * the file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/status_codes.h"
#include "project/run/project_settings.h"

using namespace OZOengine::status_codes;

namespace {

// Binary mode keeps line ends as stored, so comparisons are byte for byte; a file that cannot be
// opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ProjectSettings, WriteLinesForms) {
    OZO_ProjSet set;
    set.WriteLines();
    EXPECT_EQ(set.SettingsLines(), (TextLines{"<ProjectSettings>", "</ProjectSettings>"}));

    set.ChangeComment("cells, batch 3");
    EXPECT_EQ(set.SettingsLines(),
              (TextLines{"<ProjectSettings>", "<ProjectCommt>cells, batch 3</ProjectCommt>", "</ProjectSettings>"}));

    OZO_ProjSet calibrated;
    calibrated.Calibrate(0.5, 0.001);
    // Seventeen decimals give 18 significant digits, enough for a double to read back exactly,
    // which the equality checks below rely on. The exponent has three digits.
    const TextLines expected = {"<ProjectSettings>", "<UnitsPerPixel>5.00000000000000000e-001</UnitsPerPixel>",
                                "<MetersPerUnit>1.00000000000000002e-003</MetersPerUnit>", "</ProjectSettings>"};
    EXPECT_EQ(calibrated.SettingsLines(), expected);

    OZO_ProjSet read;
    EXPECT_EQ(read.ReadLines(expected), 0);
    EXPECT_EQ(read.UnitsPerPixel(), 0.5);
    EXPECT_EQ(read.MetersPerUnit(), 0.001);
    EXPECT_EQ(read.Calibrated(), 1);
    EXPECT_TRUE(read.Comment().isEmpty());
}

TEST(ProjectSettings, ReadLinesKeepsWhatIsAbsent) {
    OZO_ProjSet set;
    set.Calibrate(2.0, 0.0);
    set.ChangeComment("old");
    EXPECT_EQ(set.ReadLines({}), ST_PROJECT_NO_SETTINGS);
    EXPECT_EQ(set.UnitsPerPixel(), 2.0);
    EXPECT_EQ(set.Comment(), "old");

    OZO_ProjSet metresOnly;
    // The closing tag is left out, and the block is still accepted.
    EXPECT_EQ(metresOnly.ReadLines({"<ProjectSettings>", "<MetersPerUnit>1e-3</MetersPerUnit>"}), 0);
    EXPECT_EQ(metresOnly.MetersPerUnit(), 0.001);
    EXPECT_EQ(metresOnly.Calibrated(), 0) << "calibrated follows units per pixel only";

    OZO_ProjSet kept;
    kept.Calibrate(0.25, 0.0);
    EXPECT_EQ(kept.ReadLines({"<ProjectSettings>"}), 0);
    EXPECT_EQ(kept.UnitsPerPixel(), 0.25);
    EXPECT_EQ(kept.Calibrated(), 1);
}

TEST(ProjectSettings, CommentWithLineBreaksAndTagsReadsBack) {
    OZO_ProjSet set;
    // The text holds a line break, its own closing tag and the block's opening tag, any of which
    // would split or end the element if written raw.
    set.ChangeComment(QString::fromUtf8("first\r\nsecond </ProjectCommt> <ProjectSettings> \xC3\xA9"));
    ASSERT_EQ(set.SettingsLines().size(), 3u) << "one element line";
    OZO_ProjSet read;
    read.ReadLines(set.SettingsLines());
    EXPECT_EQ(read.Comment(), set.Comment());
}

TEST(ExecTimeLog, EntriesTotalAndAppendedRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string project = dir.path().toStdString() + "/proj\xC3\xA9kt.ozj";
    ExecTimeLog log;
    EXPECT_EQ(log.path, "noName.ExecTime.log");
    log.Begin(project);
    EXPECT_EQ(log.path, project + ".ExecTime.log");
    log.AddEntry("Invert image 2", 120);
    log.AddEntry("Blur image 3", 80);
    EXPECT_EQ(log.totalMilliseconds, 200);
    log.AddTotal();
    EXPECT_EQ(log.totalMilliseconds, 0);
    log.Flush();
    EXPECT_TRUE(log.pendingLines.empty());
    const std::string first =
        "Elapsed time =120 ms. ,Invert image 2\nElapsed time =80 ms. ,Blur image 3\nTotal elapsed time =200 ms. \n";
    // The path holds UTF-8 bytes; going through char8_t stops them being read in the platform's
    // narrow encoding.
    const std::filesystem::path file(std::u8string(reinterpret_cast<const char8_t*>(log.path.c_str())));
    EXPECT_EQ(ReadBytes(file), first);

    log.Begin(project);
    // Too large for 32 bits, so both entry and total need a 64-bit count.
    log.AddEntry("Undefined operation ", 7000000000LL);
    log.AddTotal();
    log.Flush();
    EXPECT_EQ(ReadBytes(file), first + "Elapsed time =7000000000 ms. ,Undefined operation \nTotal elapsed time =7000000000 ms. \n");
}

TEST(ExecTimeLog, AFailedFlushLosesTheLinesQuietly) {
    ExecTimeLog log;
    log.Begin("/nonexistent-folder-for-ozo/p.ozj");
    log.AddEntry("x", 5);
    log.Flush();
    EXPECT_TRUE(log.pendingLines.empty());
    // AddTotal was not called, so it is Flush that clears the 5 ms.
    EXPECT_EQ(log.totalMilliseconds, 0);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder-for-ozo"));
}

}  // namespace
