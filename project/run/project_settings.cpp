#include "project/run/project_settings.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include "engine/core/status_codes.h"
#include "operations/catalogue/project_vocabulary.h"

using namespace OZOengine::status_codes;

namespace {
constexpr std::string_view kExecTimeSuffix = ".ExecTime.log";
}  // namespace

void OZO_ProjSet::WriteLines() {
    TextLines content;
    if (!comment.isEmpty()) {
        const QByteArray utf8 = comment.toUtf8();
        content.push_back(MakeTextElement(KeyProjectCommt, EscapeElementText(std::string_view(utf8.constData(), utf8.size()))));
    }
    if (calibrated) {
        content.push_back(MakeDoubleElement(KeyUnitsPerPixel, UnitsPerPixel));
        content.push_back(MakeDoubleElement(KeyMetersPerUnit, MetersPerUnit));
    }
    WrapBlock(KeyProjectSettings, content, settingsLines);
}

int OZO_ProjSet::ReadLines() {
    if (settingsLines.empty()) return ST_PROJECT_NO_SETTINGS;
    const std::string text = UnescapeElementText(GetElementText(settingsLines, KeyProjectCommt));
    comment = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const std::string units = GetElementText(settingsLines, KeyUnitsPerPixel);
    if (!units.empty()) UnitsPerPixel = ParseDoubleText(units);
    const std::string metres = GetElementText(settingsLines, KeyMetersPerUnit);
    if (!metres.empty()) MetersPerUnit = ParseDoubleText(metres);
    calibrated = UnitsPerPixel != 0.0;
    return 0;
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

void ExecTimeLog::AddTotal() {
    pendingLines.push_back("Total elapsed time =" + std::to_string(totalMilliseconds) + " ms. \n");
    totalMilliseconds = 0;
}

void ExecTimeLog::Flush() {
    try {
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
