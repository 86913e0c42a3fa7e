/*
 * Shows twelve grain-size results as rows of a label and a read-only value, and saves them as CSV
 * text. A single row index ties everything together: the table of captions and ids, the formatted
 * texts and the two control arrays must keep the same order. The constructor builds the controls
 * and then fills them; saving reads the text back from those controls, so the file matches the
 * screen, padding included.
 */
#include "viewer/grain_size_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "io/atomic_file.h"
#include "platform/numbers.h"
#include "platform/events/question_hook.h"

// Row i must describe text i of GrainSizeTexts, and the constructor expects the first four rows to
// be the grain-size numbers. The captions also go unquoted into the saved file, so a comma in one
// would split its line into an extra field.
const std::array<grain_ids::ResultRow, 12>& grain_ids::ResultRows() {
    static const std::array<ResultRow, 12> rows = {{
        {1069, "ASTM grain size number. Planimetric method E112-96:", 1081},
        {1070, "ASTM grain size number. Intercept method E112-96:", 1082},
        {1091, "ASTM grain size number. Planimetric method AS1733-1976:", 1093},
        {1092, "ASTM grain size number. Intercept method AS1733-1976:", 1094},
        {1072, "Number of grains. ASTM method:", 1083},
        {1071, "Number of fully visible grains:", 1084},
        {1074, "Full image area [sq.mm]:", 1085},
        {1075, "Area covered by fully visible grains{sq.mm]:", 1086},
        {1076, "ASTM grain size number from fully visible grains:", 1087},
        {1078, "Number of test lines:", 1088},
        {1079, "Cummulative length of test lines [mm]:", 1089},
        {1080, "Total number of intercepts:", 1090},
    }};
    return rows;
}

// A width of 7 pads short values with leading spaces and cuts nothing off longer ones. The count
// 40 becomes five spaces and 40, while %g keeps six significant digits, so 1234567 reads
// 1.23457e+06.
std::array<std::string, 12> GrainSizeTexts(const GrainSizeValues& v) {
    auto g = [](double x) { return ozo::FormatC("%7g", x); };
    auto d = [](int x) { return ozo::FormatC("%7d", x); };
    return {g(v.planimetricE112), g(v.interceptE112), g(v.planimetricAs1733), g(v.interceptAs1733),
            d(v.grainCount),      d(v.fullyVisibleGrains), g(v.imageAreaMm2), g(v.fullyVisibleAreaMm2),
            g(v.fullyVisibleG),   d(v.testLines),      g(v.testLineLengthMm), d(v.intercepts)};
}

// The widgets get this dialog as their Qt parent, which deletes them with it; the pointers kept in
// the arrays own nothing.
OZO_DlgASTM_Grain::OZO_DlgASTM_Grain(const GrainSizeValues& values, QWidget* parent) : QDialog(parent) {
    setWindowTitle("ASTM grain size calculation results");
    setObjectName(QString::number(grain_ids::kDialog));
    setProperty("dialogId", grain_ids::kDialog);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    const auto& rows = grain_ids::ResultRows();
    // The grid row runs apart from i because the rule and the heading take two rows of their own:
    // result 3 sits in grid row 3, result 4 in row 6.
    int line = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 4) {
            // The four grain-size numbers above, the counts and measures below.
            auto* rule = new QFrame(this);
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Sunken);
            grid->addWidget(rule, line++, 0, 1, 2);
            auto* heading = new QLabel("Supplementary Information", this);
            heading->setObjectName(QString::number(grain_ids::kHeading));
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            grid->addWidget(heading, line++, 0, 1, 2);
        }
        labels_[i] = new QLabel(rows[i].label, this);
        labels_[i]->setObjectName(QString::number(rows[i].labelId));
        values_[i] = new QLineEdit(this);
        values_[i]->setObjectName(QString::number(rows[i].valueId));
        values_[i]->setReadOnly(true);
        values_[i]->setAlignment(Qt::AlignRight);
        // Room for "%7g" of a negative exponent form, e.g. "-1.23457e+06".
        values_[i]->setMinimumWidth(values_[i]->fontMetrics().horizontalAdvance(QString(14, '0')));
        labels_[i]->setBuddy(values_[i]);
        grid->addWidget(labels_[i], line, 0);
        grid->addWidget(values_[i], line++, 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton("Save", this);
    save_->setObjectName(QString::number(grain_ids::kSave));
    // Keeps Enter on the OK button; a push button in a dialog is otherwise an automatic default
    // once it has the focus.
    save_->setAutoDefault(false);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName(QString::number(grain_ids::kOk));
    ok->setDefault(true);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Saving does not close the dialog, so the results stay open and can be saved again; only OK
    // accepts it.
    connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    // Comes last because it writes into the value fields that the loop above creates.
    OnInitDialog(values);
}

void OZO_DlgASTM_Grain::OnInitDialog(const GrainSizeValues& values) {
    const std::array<std::string, 12> texts = GrainSizeTexts(values);
    for (size_t i = 0; i < texts.size(); ++i) values_[i]->setText(QString::fromStdString(texts[i]));
}

// Each row ends in CR LF, the last one too, and there is no header row. Values keep their leading
// spaces, so a count of 40 follows the comma with five spaces.
std::string OZO_DlgASTM_Grain::CsvText() const {
    std::string text;
    for (size_t i = 0; i < labels_.size(); ++i)
        text += labels_[i]->text().toStdString() + "," + values_[i]->text().toStdString() + "\r\n";
    return text;
}

// A cancelled question or an empty path ends the save with nothing written. A failed write is
// reported with the final path, after any extension was added, and leaves the dialog open.
void OZO_DlgASTM_Grain::OnSave() {
    OZO_Question ask;
    ask.kind = OZO_Question::SaveFile;
    ask.defaultExtension = "csv";
    ask.path = "ASTMgrainSize";
    ask.confirmOverwrite = true;
    ask.owner = this;
    const OZO_Answer chosen = Ask(ask);
    if (chosen.button != OZO_Answer::kIdOk || chosen.path.empty()) return;
    std::string path = chosen.path;
    // A name typed without an extension gets the default one.
    if (!std::filesystem::path(path).has_extension()) path += ".csv";
    const std::string text = CsvText();
    if (OZOio::ReplaceFile(path, text)) return;
    OZO_Question failed;
    failed.text = "Cannot write the grain size results to " + path;
    failed.owner = this;
    Ask(failed);
}
