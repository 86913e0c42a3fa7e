/*
 * Loads the list once, in the constructor; from then on the copy in memory leads, and Add, or a
 * Remove that finds its path, writes it back at once. Two objects on the same settings do not see
 * each other's later changes, and the last one to save wins.
 */
#include "workbench/recent_files.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace {

constexpr const char* kRecentFilesGroup = "Recent File List";

std::unique_ptr<QSettings> OpenSettings(const QString& file) {
    if (file.isEmpty()) return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "ozo", "OZO");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

}  // namespace

OZO_RecentFiles::OZO_RecentFiles(QString settingsFile) : settingsFile_(std::move(settingsFile)) {
    auto settings = OpenSettings(settingsFile_);
    settings->beginGroup(kRecentFilesGroup);
    for (int i = 1; i <= kMaxEntries; ++i) {
        const QString name = settings->value(QString("File%1").arg(i)).toString();
        if (!name.isEmpty() && !entries_.contains(name)) entries_.append(name);
    }
    settings->endGroup();
}

void OZO_RecentFiles::Add(const QString& path) {
    if (path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known path instead of doubling it: B added to A, B, C
    // gives B, A, C.
    entries_.removeAll(absolute);
    entries_.prepend(absolute);
    while (entries_.size() > kMaxEntries) entries_.removeLast();
    Save();
}

void OZO_RecentFiles::Remove(const QString& path) {
    // The path is compared as given, while Add stores absolute ones, so pass it as Entries()
    // spells it.
    if (entries_.removeAll(path) > 0) Save();
}

void OZO_RecentFiles::Save() const {
    auto settings = OpenSettings(settingsFile_);
    settings->beginGroup(kRecentFilesGroup);
    settings->remove("");
    for (int i = 0; i < entries_.size(); ++i) settings->setValue(QString("File%1").arg(i + 1), entries_[i]);
    settings->endGroup();
    settings->sync();
}
