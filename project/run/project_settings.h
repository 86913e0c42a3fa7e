#pragma once
#include <QString>
#include <cstdint>
#include <string>

#include "operands/project_text.h"

// Project-wide settings: a comment and the spatial calibration, with their settings lines.
class OZO_ProjSet {
public:
    virtual ~OZO_ProjSet() = default;

    // Rebuilds the settings lines from the members.
    void WriteLines();
    // Sets the members from the settings lines; 0, or 532 (members unchanged) without lines.
    int ReadLines();

    double UnitsPerPixel = 0.0;
    double MetersPerUnit = 0.0;
    QString comment;
    int calibrated = 0;
    TextLines settingsLines;
};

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
