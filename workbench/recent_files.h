#pragma once
#include <QString>
#include <QStringList>

// The recent-file list of File menus: at most four project paths, newest first, kept in the
// program's settings file between runs.
class OZO_RecentFiles {
public:
    static constexpr int kMaxEntries = 4;

    // The settings file; empty: the user's settings of the program ("ozo/OZO.conf" under
    // $XDG_CONFIG_HOME or ~/.config).
    explicit OZO_RecentFiles(QString settingsFile = {});

    // Puts the path (made absolute) first, dropping an older entry of it and the oldest beyond four.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Entries() const { return entries_; }

private:
    void Save() const;

    QString settingsFile_;
    QStringList entries_;
};
