/*
 * Gives image and value operands their shared naming and record keeping, and value operands their
 * arithmetic, display and saving. Record lines work both ways: ReadRecord takes the comment out of
 * them, UpdateRecord writes id and comment back. Names feed OutputBaseName, which joins them with
 * one folder setting shared by the whole program. Value operands compute into themselves from
 * const sources and answer with a status code.
 */
#include "operands/operand.h"

#include <cmath>
#include <cstdio>

#include "engine/core/status_codes.h"
#include "io/atomic_file.h"
#include "io/image_path.h"
#include "operands/context_menu.h"
#include "operands/output_folder.h"
#include "operations/catalogue/project_vocabulary.h"
#include "platform/numbers.h"

using OZOengine::PixelValue;

// A missing or empty comment in the lines leaves the current one as it is, so a record can set a
// comment but not erase it.
void OZO_Operand::ReadRecord() {
    if (recordLines.empty()) return;
    std::string text = UnescapeElementText(GetElementText(recordLines, KeyOpdCommt));
    if (!text.empty()) comment = std::move(text);
}

// Both comparisons must run before recordLines is cleared, since they set the members against the
// old lines. Without a comment the operand keeps no lines at all, not even its id.
bool OZO_Operand::UpdateRecord() {
    const std::string recordedId = GetElementText(recordLines, KeyOpdId);
    const bool changedId = recordedId.empty() || ParseLongText(recordedId) != id;
    const bool changedComment = UnescapeElementText(GetElementText(recordLines, KeyOpdCommt)) != comment;
    recordLines.clear();
    if (!comment.empty()) {
        recordLines.push_back(MakeIntElement(KeyOpdId, id));
        recordLines.push_back(MakeTextElement(KeyOpdCommt, EscapeElementText(comment)));
    }
    return changedId || changedComment;
}

// The copy keeps its own id, frame, comment and record lines but takes ownerId, so it shows the
// data of other's owner. Copying can raise the input flag, not lower it.
int OZO_Operand::CopyFrom(const OZO_Operand& other) {
    if (inputFlag) sourceName = other.name;
    name = other.name;
    if (other.inputFlag) inputFlag = 1;
    ownerId = other.ownerId;
    kind = other.kind;
    calibratable = other.calibratable;
    projectCalibrated = other.projectCalibrated;
    return 0;
}

void OZO_Operand::SetName(OZO_Name s) {
    name = std::move(s);
    if (inputFlag) sourceName = name.Text();
}

void OZO_Operand::AppendRecordLines(TextLines& out) {
    UpdateRecord();
    out.insert(out.end(), recordLines.begin(), recordLines.end());
}

QString OZO_Operand::CaptionText() const {
    QString text = QString::number(id);
    if (ownerId != id) text += QLatin1Char('=') + QString::number(ownerId);
    return text;
}

namespace {

// A static inside a function is made on first use, so the setting is ready whatever the order in
// which other statics start.
std::string& OutputFolderSetting() {
    static std::string folder;
    return folder;
}

}  // namespace

namespace OZOoperands {

void SetOutputFolder(const std::string& folder) { OutputFolderSetting() = folder; }

std::string InFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return path;
    return (folder.back() == '/' ? folder : folder + "/") + path.substr(OZOio::LastSeparator(path));
}

// s is what the name adds to the source name, or the whole text when it adds nothing. Two
// characters are kept whole: "cell" and "cellF3" give "cell_F3". Other lengths shrink to the last
// non-digit and the digits after it, so "cellInv3Neg12" gives "cell_g12". Digits alone, as in
// "cell123", leave "cell_".
std::string OutputBaseNameOf(const std::string& sourceName, const std::string& text, const std::string& folder) {
    std::string s = text;
    if (!sourceName.empty() && text.find(sourceName) != std::string::npos) s = text.substr(sourceName.size());
    if (s.empty()) s = text;
    std::string base;
    if (s.size() == 2) {
        base = sourceName + "_" + s;
    } else {
        const size_t last = s.find_last_not_of("0123456789");
        base = last == std::string::npos ? sourceName + "_" : sourceName + "_" + s.substr(last);
    }
    return InFolder(base, folder);
}

}  // namespace OZOoperands

std::string OZO_Operand::OutputBaseName() const {
    return OZOoperands::OutputBaseNameOf(sourceName, name.Text(), OutputFolderSetting());
}

// Value operands

OZO_ValDoc::OZO_ValDoc(int id, const PixelValue& value, const OZO_Rect& frame)
    : OZO_Operand(frame, OPERAND_VALUE), value(value) {
    AssignId(id);
}

// Reduces the value to one number, 3+4i to 5 for instance, then scales it. At 0.5 metres per
// pixel, 10 becomes 5 as a length and 2.5 as an area.
double OZO_ValDoc::CalibratedMagnitude() const {
    double m;
    switch (value.kind) {
        case OZOengine::VALUE_RGB: m = value.RgbToGrey(); break;
        case OZOengine::VALUE_COMPLEX: m = std::sqrt(value.d1 * value.d1 + value.d2 * value.d2); break;
        case OZOengine::VALUE_TRIPLE: m = value.Magnitude(); break;
        default: m = std::fabs(value.d1); break;
    }
    // The negated comparison also catches a NaN scale, along with zero and negative ones.
    if (!(MetresPerPixel() > 0.0) || !Calibratable() || !ProjectCalibrated()) return m;
    if (calibrationUnit == 0) return MetresPerPixel() * m;
    if (calibrationUnit == 1) return MetresPerPixel() * m * MetresPerPixel();
    return m;
}

std::vector<std::string> OZO_ValDoc::DisplayLines() const {
    // An unset value falls into the last case and counts three components, as RGB does.
    const int n = value.kind == OZOengine::VALUE_REAL ? 1 : value.kind == OZOengine::VALUE_COMPLEX ? 2 : 3;
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        if (Calibratable() && ProjectCalibrated())
            lines.push_back(ozo::FormatC("%.7g", CalibratedMagnitude()));
        else
            lines.push_back(value.ComponentText(i));
    }
    return lines;
}

namespace {

void UpdateUnitsMenu(const OZO_ValDoc& operand, MenuNode& popup) {
    if (!operand.Calibratable() || !operand.ProjectCalibrated()) {
        EnableMenuItemByText(popup, "Calibration units", MENU_GREYED);
        CheckMenuItemByText(popup, "Calibration units", MENU_UNCHECKED);
        return;
    }
    CheckMenuItemByText(popup, "Calibration units", MENU_CHECKED);
    if (operand.CalibrationUnit() == 0) CheckMenuItemByText(popup, "&Linear", MENU_CHECKED);
    if (operand.CalibrationUnit() == 1) CheckMenuItemByText(popup, "&Area", MENU_CHECKED);
}

}  // namespace

MenuNode ValueContextPopup(const OZO_ValDoc& operand, OZO_EditKind variant) {
    const int resource = variant == OZO_EditKind::InsertInputBefore ? menu_ids::kInsertInputBefore
                         : variant == OZO_EditKind::InsertAfter     ? menu_ids::kValueInsertAfter
                                                                    : menu_ids::kValueOperations;
    MenuNode menu = LoadMenuResource(resource);
    // The popup is the resource's first entry, and front() must not be called on an empty list.
    if (menu.items.empty()) return {};
    MenuNode popup = std::move(menu.items.front());
    if (variant == OZO_EditKind::None) {
        // Editing needs an input that owns its value. UpdateUnitsMenu enables nothing, so a units
        // entry greyed here stays grey.
        if (!(operand.InputFlag() && operand.OwnerId() == operand.Id())) {
            EnableMenuItemByText(popup, "&Edit", MENU_GREYED);
            EnableMenuItemByText(popup, "Calibration units", MENU_GREYED);
        }
        UpdateUnitsMenu(operand, popup);
    }
    return popup;
}

// The type is checked before anything is written, so a wrong operand leaves this one unchanged.
// The base copy does not carry the scale, which is why it is set here.
int OZO_ValDoc::CopyFrom(const OZO_Operand& other) {
    const auto* source = dynamic_cast<const OZO_ValDoc*>(&other);
    if (!source) return OZOengine::ST_WRONG_OPERAND_TYPE;
    OZO_Operand::CopyFrom(other);
    value = source->value;
    calibrationUnit = source->calibrationUnit;
    SetMetresPerPixel(source->MetresPerPixel());
    return 0;
}

// RGB is inverted per channel after clamping: (200, 0, 255) gives (55, 255, 0). An unset value
// stays unset, and other kinds become their reciprocal, 4 giving 0.25.
int OZO_ValDoc::Invert(const OZO_Operand& other) {
    const auto* source = dynamic_cast<const OZO_ValDoc*>(&other);
    if (!source) return OZOengine::ST_WRONG_OPERAND_TYPE;
    const PixelValue& v = source->value;
    if (v.kind == OZOengine::VALUE_RGB) {
        value = PixelValue::Rgb(255 - OZOengine::ClampToByte(v.d1), 255 - OZOengine::ClampToByte(v.d2),
                                255 - OZOengine::ClampToByte(v.d3));
    } else if (v.kind == OZOengine::VALUE_UNSET) {
        value = v;
    } else {
        value = PixelValue::Real(1.0).Divide(v);
    }
    return 0;
}

int OZO_ValDoc::Abs(const OZO_Operand& other) {
    const auto* source = dynamic_cast<const OZO_ValDoc*>(&other);
    if (!source) return OZOengine::ST_WRONG_OPERAND_TYPE;
    value = source->value.Abs();
    return 0;
}

// Asking for Calibratable() alone is enough, because CalibratedMagnitude falls back to the plain
// magnitude when the project has no calibration.
std::string OZO_ValDoc::GetValueText(QPoint) {
    if (Calibratable()) return ozo::FormatC("%.7g", CalibratedMagnitude());
    return value.ToText(7);
}

int OZO_ValDoc::Add(const OZO_ValDoc& a, const OZO_ValDoc& b) {
    value = a.value.Add(b.value);
    return 0;
}

int OZO_ValDoc::Subtract(const OZO_ValDoc& a, const OZO_ValDoc& b) {
    value = a.value.Subtract(b.value);
    return 0;
}

int OZO_ValDoc::Multiply(const OZO_ValDoc& a, const OZO_ValDoc& b) {
    value = a.value.Multiply(b.value);
    return 0;
}

int OZO_ValDoc::Divide(const OZO_ValDoc& a, const OZO_ValDoc& b) {
    value = a.value.Divide(b.value);
    return 0;
}

// *reason is written only on failure.
int OZO_ValDoc::SaveAsText(std::string* reason) const {
    const std::string path = OutputBaseName() + ".txt";
    std::string why;
    // One line, ended: tools that read text files line by line miss an unended last line.
    if (OZOio::ReplaceFile(path, value.ToText(7) + "\n", &why)) return 0;
    if (reason) *reason = path + ": " + why;
    return OZOengine::ST_TEXT_WRITE_FAILED;
}
