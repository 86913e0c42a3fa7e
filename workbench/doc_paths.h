#pragma once
#include <QDir>
#include <QString>
#include <QStringList>

// The project path rules of the document, apart from any window.

// ".ozj" appended unless the last four characters are exactly ".ozj" (case-sensitive).
QString WithProjectExtension(const QString& path);

// The default name of a new project, "OZOproj%d.ozj" from number `first` upwards: the first whose
// absolute path in the folder is neither one of the taken paths (the open projects') nor an existing
// file.
QString DefaultProjectName(int first, const QDir& folder, const QStringList& takenPaths);

