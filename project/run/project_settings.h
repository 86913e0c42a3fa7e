#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "operands/project_text.h"

class OZO_OpdMangr;
class OZO_ProjLogMng;

// Project-wide settings: a comment and the spatial calibration, with their settings lines.
class OZO_ProjSet {
public:
    virtual ~OZO_ProjSet() = default;

    // Rebuilds the settings lines from the members.
    void WriteLines();
    // Keeps the lines and sets the members from them; 0, or 532 (members unchanged) without lines.
    int ReadLines(const TextLines& lines);

    // A new project: no comment, no calibration, no lines.
    void Clear();
    // The comment and the calibration change the lines with them.
    void ChangeComment(const QString& comment);
    // A scale that is no finite number counts as none; the project is calibrated when both are
    // non-zero.
    void Calibrate(double unitsPerPixel, double metersPerUnit);

    double UnitsPerPixel() const { return unitsPerPixel_; }
    double MetersPerUnit() const { return metersPerUnit_; }
    const QString& Comment() const { return comment_; }
    int Calibrated() const { return calibrated_; }
    const TextLines& SettingsLines() const { return settingsLines_; }

private:
    double unitsPerPixel_ = 0.0;
    double metersPerUnit_ = 0.0;
    QString comment_;
    int calibrated_ = 0;
    TextLines settingsLines_;
};

// The calibration reaches the operands in two steps, as the run loop asks: whether the project is
// calibrated, then its metres per pixel. An operand whose scale changes closes its viewer.
void PushCalibratedFlag(const OZO_ProjSet& settings, OZO_OpdMangr& operands);
void PushMetresPerPixel(const OZO_ProjSet& settings, OZO_OpdMangr& operands);

// Reads the project file at the absolute UTF-8 path into the logs, and its settings; false when it
// cannot be opened.
bool LoadProjectWithSettings(const std::string& absolutePath, OZO_ProjLogMng& logs, OZO_ProjSet& settings);

// Opening a project file: read whole, or not opened (the logs untouched), or read but holding no
// project (the logs emptied), with the message to show ("Cannot open the project file ...", or why
// the lines cannot be a project). beforeRead runs once the file opened, before the logs change.
enum class ProjectRead { Read, Unopened, NotAProject };
ProjectRead ReadProjectInto(const std::string& path, OZO_ProjLogMng& logs, OZO_ProjSet& settings, std::string& message,
                            const std::function<void()>& beforeRead = {});

// Execution times of one run, appended to a text file beside the project.
struct ExecTimeLog {
    // path := project path + ".ExecTime.log"; pending lines and total emptied.
    void Begin(const std::string& projectPath);
    void AddEntry(const std::string& operationText, int64_t milliseconds);
    void AddTotal();
    // Appends the pending lines to the file; a failure loses them and is not reported.
    void Flush();

    std::string path = "noName.ExecTime.log";  // UTF-8
    int64_t totalMilliseconds = 0;
    TextLines pendingLines;  // each ending in a line feed
};
