#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/status_codes.h"
#include "project/run/project_settings.h"

using namespace OZOengine::status_codes;

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ProjectSettings, WriteLinesForms) {
    OZO_ProjSet set;
    set.WriteLines();
    EXPECT_EQ(set.settingsLines, (TextLines{"<ProjectSettings>", "</ProjectSettings>"}));

    set.comment = "cells, batch 3";
    set.WriteLines();
    EXPECT_EQ(set.settingsLines,
              (TextLines{"<ProjectSettings>", "<ProjectCommt>cells, batch 3</ProjectCommt>", "</ProjectSettings>"}));

    OZO_ProjSet calibrated;
    calibrated.UnitsPerPixel = 0.5;
    calibrated.MetersPerUnit = 0.001;
    calibrated.calibrated = 1;
    calibrated.WriteLines();
    const TextLines expected = {"<ProjectSettings>", "<UnitsPerPixel>5.00000000000000000e-001</UnitsPerPixel>",
                                "<MetersPerUnit>1.00000000000000002e-003</MetersPerUnit>", "</ProjectSettings>"};
    EXPECT_EQ(calibrated.settingsLines, expected);

    OZO_ProjSet read;
    read.settingsLines = expected;
    EXPECT_EQ(read.ReadLines(), 0);
    EXPECT_EQ(read.UnitsPerPixel, 0.5);
    EXPECT_EQ(read.MetersPerUnit, 0.001);
    EXPECT_EQ(read.calibrated, 1);
    EXPECT_TRUE(read.comment.isEmpty());
}

TEST(ProjectSettings, ReadLinesKeepsWhatIsAbsent) {
    OZO_ProjSet set;
    set.UnitsPerPixel = 2.0;
    set.comment = "old";
    EXPECT_EQ(set.ReadLines(), ST_PROJECT_NO_SETTINGS);
    EXPECT_EQ(set.UnitsPerPixel, 2.0);
    EXPECT_EQ(set.comment, "old");

    OZO_ProjSet metresOnly;
    metresOnly.settingsLines = {"<ProjectSettings>", "<MetersPerUnit>1e-3</MetersPerUnit>"};
    EXPECT_EQ(metresOnly.ReadLines(), 0);
    EXPECT_EQ(metresOnly.MetersPerUnit, 0.001);
    EXPECT_EQ(metresOnly.calibrated, 0) << "calibrated follows units per pixel only";

    OZO_ProjSet kept;
    kept.UnitsPerPixel = 0.25;
    kept.settingsLines = {"<ProjectSettings>"};
    EXPECT_EQ(kept.ReadLines(), 0);
    EXPECT_EQ(kept.UnitsPerPixel, 0.25);
    EXPECT_EQ(kept.calibrated, 1);
}

TEST(ProjectSettings, CommentWithLineBreaksAndTagsReadsBack) {
    OZO_ProjSet set;
    set.comment = QString::fromUtf8("first\r\nsecond </ProjectCommt> <ProjectSettings> \xC3\xA9");
    set.WriteLines();
    ASSERT_EQ(set.settingsLines.size(), 3u) << "one element line";
    OZO_ProjSet read;
    read.settingsLines = set.settingsLines;
    read.ReadLines();
    EXPECT_EQ(read.comment, set.comment);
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
    const std::filesystem::path file(std::u8string(reinterpret_cast<const char8_t*>(log.path.c_str())));
    EXPECT_EQ(ReadBytes(file), first);

    log.Begin(project);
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
    EXPECT_EQ(log.totalMilliseconds, 0);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder-for-ozo"));
}

}  // namespace
