#pragma once
#include <QDialog>
#include <QIcon>
#include <QString>
#include <vector>

#include "engine/core/pixel_value.h"
#include "project/operation_log.h"

class QListWidget;
class QTreeWidget;

// One open project the insert-project dialog offers: its title and path.
struct ProjectChoice {
    QString title;
    QString path;
};

// The insert-project dialog (resource 445): the other open projects' non-empty titles, sorted; two
// projects of one title show their paths too. Each row carries the index of its project.
class OZO_DlgSelInsProj : public QDialog {
public:
    static constexpr int kResource = 445;
    static constexpr int kList = 1128;
    explicit OZO_DlgSelInsProj(const std::vector<ProjectChoice>& projects, QWidget* parent = nullptr);

    // The index of the project chosen with OK; -1 with no line selected.
    int ChosenProject() const { return chosen_; }
    QString ChosenTitle() const { return chosenTitle_; }
    QListWidget* List() const { return list_; }
    void accept() override;

private:
    QListWidget* list_;
    int chosen_ = -1;
    QString chosenTitle_;
};

// The replace-operands dialog (resource 400): every input of the project with its replacement, if
// one was chosen. Double-clicking a row chooses a new file or value; the caller's new lists hold at
// most one record per operand id.
class OZO_DlgSlctRplc : public QDialog {
public:
    static constexpr int kResource = 400;
    static constexpr int kImageList = 1128;
    static constexpr int kValueList = 1138;
    OZO_DlgSlctRplc(std::vector<InputFileInfo>& oldFiles, std::vector<InputFileInfo>& newFiles,
                    std::vector<InputValInfo>& oldValues, std::vector<InputValInfo>& newValues,
                    const QIcon& icon = QIcon(), QWidget* parent = nullptr);

    // The row under the point of a list's viewport, selected and focused; -1 when none.
    static int HitTestRow(QTreeWidget* list, QPoint point);
    // A double-click on a row of the image or value list (-1: on no row, which chooses nothing).
    void OnImageDoubleClick(int row);
    void OnValueDoubleClick(int row);

    QTreeWidget* ImageList() const { return images_; }
    QTreeWidget* ValueList() const { return values_; }
    // The row's mark: 0 the green tick (unchanged), 1 the red mark (replaced).
    static int RowMark(QTreeWidget* list, int row);

    // Two values are the same when kinds and used components compare equal (a NaN never does).
    static bool SameValue(const OZOengine::PixelValue& a, const OZOengine::PixelValue& b);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetRow(QTreeWidget* list, int row, const QString& text, int id, const QString& old, int mark);

    std::vector<InputFileInfo>& oldFiles_;
    std::vector<InputFileInfo>& newFiles_;
    std::vector<InputValInfo>& oldValues_;
    std::vector<InputValInfo>& newValues_;
    QTreeWidget* images_;
    QTreeWidget* values_;
    QIcon marks_[2];
};
