#pragma once
#include <QDialog>
#include <array>
#include <string>

#include "viewer/grain_size.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Ids of the grain-size results dialog; the controls carry them as object names.
namespace grain_ids {
inline constexpr int kDialog = 310;
inline constexpr int kHeading = 1073;
inline constexpr int kSave = 1077;
inline constexpr int kOk = 2;
struct ResultRow {
    int labelId;
    const char* label;
    int valueId;
};
// The label and value controls in the order of the saved file.
const std::array<ResultRow, 12>& ResultRows();
}  // namespace grain_ids

// The twelve value texts: "%7g" for the numbers, "%7d" for the counts.
std::array<std::string, 12> GrainSizeTexts(const GrainSizeValues& values);

// "ASTM grain size calculation results": the twelve results, and Save, which writes them as a CSV of
// twelve "label,value\r\n" lines.
class OZO_DlgASTM_Grain : public QDialog {
public:
    explicit OZO_DlgASTM_Grain(const GrainSizeValues& values, QWidget* parent = nullptr);

    // The file's text, from the controls as shown.
    std::string CsvText() const;
    // Asks for the file, then writes it; a file that cannot be written gets a message naming it.
    void OnSave();

    QLabel* Label(int row) const { return labels_[size_t(row)]; }
    QLineEdit* Value(int row) const { return values_[size_t(row)]; }
    QPushButton* SaveButton() const { return save_; }

private:
    void OnInitDialog(const GrainSizeValues& values);

    std::array<QLabel*, 12> labels_{};
    std::array<QLineEdit*, 12> values_{};
    QPushButton* save_ = nullptr;
};
