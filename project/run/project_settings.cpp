/*
 * Keeps a project's comment and spatial scale in two forms, as values and as the settings lines
 * stored with the project. A change to a value rebuilds the lines, and reading lines sets the
 * values. Opening a project loads the logs first, because the settings are then read from the
 * lines the logs hold. The execution times of a run gather in memory from Begin on and reach their
 * file in Flush.
 */
#include "project/run/project_settings.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>

#include "engine/core/status_codes.h"
#include "operands/operand_store.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/events/utf8_text.h"
#include "project/project_file.h"
#include "project/project_log_manager.h"

using namespace OZOengine::status_codes;

namespace {
constexpr std::string_view kExecTimeSuffix = ".ExecTime.log";
}  // namespace

void OZO_ProjSet::WriteLines() {
    TextLines content;
    if (!comment_.isEmpty()) {
        content.push_back(MakeTextElement(KeyProjectCommt, EscapeElementText(ozo::Utf8(comment_))));
    }
    if (calibrated_) {
        content.push_back(MakeDoubleElement(KeyUnitsPerPixel, unitsPerPixel_));
        content.push_back(MakeDoubleElement(KeyMetersPerUnit, metersPerUnit_));
    }
    WrapBlock(KeyProjectSettings, content, settingsLines_);
}

// Takes the lines over as they stand instead of rebuilding them, so elements not handled here stay
// until the next change calls WriteLines. The comment is unescaped to match the escaping done
// there.
int OZO_ProjSet::ReadLines(const TextLines& lines) {
    settingsLines_ = lines;
    if (settingsLines_.empty()) return ST_PROJECT_NO_SETTINGS;
    const std::string text = UnescapeElementText(GetElementText(settingsLines_, KeyProjectCommt));
    comment_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const std::string units = GetElementText(settingsLines_, KeyUnitsPerPixel);
    if (!units.empty()) unitsPerPixel_ = ParseDoubleText(units);
    const std::string metres = GetElementText(settingsLines_, KeyMetersPerUnit);
    if (!metres.empty()) metersPerUnit_ = ParseDoubleText(metres);
    calibrated_ = unitsPerPixel_ != 0.0;
    return 0;
}

void OZO_ProjSet::Clear() {
    unitsPerPixel_ = 0.0;
    metersPerUnit_ = 0.0;
    calibrated_ = 0;
    comment_.clear();
    settingsLines_.clear();
}

void OZO_ProjSet::ChangeComment(const QString& comment) {
    comment_ = comment;
    WriteLines();
}

void OZO_ProjSet::Calibrate(double unitsPerPixel, double metersPerUnit) {
    // NaN compares unequal to 0, so without this the test below would count a NaN scale as
    // calibrated.
    unitsPerPixel_ = std::isfinite(unitsPerPixel) ? unitsPerPixel : 0.0;
    metersPerUnit_ = metersPerUnit;
    // One product tests both factors: 0.5 and 0.001 give 0.0005, calibrated, while a 0 in either
    // gives 0.
    calibrated_ = unitsPerPixel_ * metersPerUnit_ != 0.0;
    WriteLines();
}

void ExecTimeLog::Begin(const std::string& projectPath) {
    path = projectPath + std::string(kExecTimeSuffix);
    pendingLines.clear();
    totalMilliseconds = 0;
}

void ExecTimeLog::AddEntry(const std::string& operationText, int64_t milliseconds) {
    pendingLines.push_back("Elapsed time =" + std::to_string(milliseconds) + " ms. ," + operationText + "\n");
    totalMilliseconds += milliseconds;
}

// Zeroing the sum lets later entries start a new one: entries of 120 and 30 ms give a total line
// of 150, and the next total counts from 0.
void ExecTimeLog::AddTotal() {
    pendingLines.push_back("Total elapsed time =" + std::to_string(totalMilliseconds) + " ms. \n");
    totalMilliseconds = 0;
}

void ExecTimeLog::Flush() {
    try {
        // Append mode keeps the times of earlier runs. A file that does not open leaves the stream
        // failed, and the loop stops at its first line.
        std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::app);
        for (const std::string& line : pendingLines) {
            if (!out) break;
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    } catch (const std::exception&) {
        // The log is a convenience; the run it measures goes on.
    }
    pendingLines.clear();
    totalMilliseconds = 0;
}

void PushCalibratedFlag(const OZO_ProjSet& settings, OZO_OpdMangr& operands) {
    operands.ChangeProjectCalibrated(settings.Calibrated());
}

void PushMetresPerPixel(const OZO_ProjSet& settings, OZO_OpdMangr& operands) {
    operands.ChangeMetresPerPixel(settings.MetersPerUnit() * settings.UnitsPerPixel());
}

bool LoadProjectWithSettings(const std::string& absolutePath, OZO_ProjLogMng& logs, OZO_ProjSet& settings) {
    const bool opened = LoadProject(absolutePath, logs);
    settings.ReadLines(logs.SettingsLines());
    return opened;
}

ProjectRead ReadProjectInto(const std::string& path, OZO_ProjLogMng& logs, OZO_ProjSet& settings, std::string& message,
                            const std::function<void()>& beforeRead) {
    const QString name = QString::fromUtf8(path.data(), qsizetype(path.size()));
    // A trial open, closed again when this if statement ends, so that an unreadable file is
    // reported before beforeRead runs or the logs change.
    if (QFile file(name); !file.open(QIODevice::ReadOnly)) {
        message = "Cannot open the project file " + path;
        return ProjectRead::Unopened;
    }
    if (beforeRead) beforeRead();
    LoadProjectWithSettings(ozo::Utf8(QFileInfo(name).absoluteFilePath()), logs, settings);
    // An empty file, or one whose blocks cannot be read, would open as an empty project that replays
    // nothing and says nothing.
    if (!HoldsProjectBlocks(logs.ProjectLines())) {
        // The reason is drawn from the loaded lines, so it must be taken before the logs are
        // emptied.
        message = ValidateProjectText(logs.ProjectLines());
        logs.ClearLoadedProject();
        return ProjectRead::NotAProject;
    }
    return ProjectRead::Read;
}
