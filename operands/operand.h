#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/pixel_value.h"
#include "operands/context_menu.h"
#include "operands/operand_name.h"
#include "operands/project_text.h"

// A frame in the project view's logical coordinates: the four edges as they are stored and
// recorded. Not a QRect, whose right() is one less than the edge.
struct OZO_Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // All four edges inclusive.
    bool Contains(QPoint p) const { return p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom; }
    OZO_Rect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const OZO_Rect&) const = default;
};

enum OperandKind : int { OPERAND_NONE = 0, OPERAND_IMAGE = 1, OPERAND_VALUE = 2 };

// The extended edit a picked operation serves: the operation manager's edit mode and the operand
// manager's placement mode, which choose the operand menu and where destinations go.
enum class OZO_EditKind : int {
    None = 0,               // an ordinary step: appended to the log
    InsertInputBefore = 1,  // a new input operand takes the clicked operand's id
    InsertAfter = 2,        // the operation stands right after the clicked operand's producer
    ReplaceInputs = 3,      // the operation takes the place of the one that made the target
};

// An operand's mark, read and set as a bool. The operand store it is in counts the marked ones, so
// that clearing every mark, done before each step of a run, costs nothing while none is set.
class OZO_OperandMark {
public:
    OZO_OperandMark() = default;
    OZO_OperandMark(const OZO_OperandMark&) = delete;
    OZO_OperandMark& operator=(const OZO_OperandMark&) = delete;
    OZO_OperandMark& operator=(bool on) {
        if (on != on_ && count_) *count_ = on ? *count_ + 1 : *count_ - 1;
        on_ = on;
        return *this;
    }
    operator bool() const { return on_; }
    // The count of marked operands to keep; null when the operand leaves its store.
    void CountIn(size_t* count) {
        if (on_ && count_) --*count_;
        count_ = count;
        if (on_ && count_) ++*count_;
    }

private:
    bool on_ = false;
    size_t* count_ = nullptr;
};

// A node of a project: an image or a value with its id, names, comment, frame and record lines.
class OZO_Operand {
public:
    OZO_Operand() = default;
    explicit OZO_Operand(const OZO_Rect& frame, int kind = OPERAND_NONE) : kind(kind), frame(frame) {}
    OZO_Operand(const OZO_Operand&) = delete;
    OZO_Operand& operator=(const OZO_Operand&) = delete;
    virtual ~OZO_Operand() = default;

    virtual void CloseViewer() {}
    virtual void ReadRecord();
    virtual void ShowFullSize() {}
    virtual int CopyFrom(const OZO_Operand& other);
    virtual int Invert(const OZO_Operand&) { return 0; }
    virtual int Abs(const OZO_Operand&) { return 0; }
    virtual OZOengine::PixelValue Mean() { return OZOengine::PixelValue::Real(0.0); }
    virtual OZOengine::PixelValue StdDev() { return OZOengine::PixelValue::Real(0.0); }
    virtual uint32_t HistogramPeakCount() { return 0; }
    virtual OZOengine::PixelValue HistogramMode() { return OZOengine::PixelValue::Real(0.0); }
    virtual OZOengine::PixelValue Median() { return OZOengine::PixelValue::Real(0.0); }
    virtual int GetWidth() { return 0; }
    virtual int GetHeight() { return 0; }
    virtual double Sum() { return 0.0; }
    virtual std::string GetValueText(QPoint) { return {}; }
    virtual std::string GetInfoText() { return {}; }
    // Rebuilds the record lines; true when they changed.
    virtual bool UpdateRecord();
    virtual void Finalize() {}

    // An input's source name follows its name.
    void SetName(OZO_Name s);
    // UpdateRecord, then the record lines appended to out.
    void AppendRecordLines(TextLines& out);
    // "7", or "7=3" for operand 7 showing operand 3's image.
    QString CaptionText() const;
    std::string OutputBaseName() const;
    bool OwnsData() const { return ownerId == id; }

    int Kind() const { return kind; }
    int Id() const { return id; }
    int OwnerId() const { return ownerId; }
    const OZO_Name& Name() const { return name; }
    const std::string& SourceName() const { return sourceName; }
    const std::string& FilePath() const { return filePath; }
    const std::string& Comment() const { return comment; }
    const OZO_Rect& Frame() const { return frame; }
    int InputFlag() const { return inputFlag; }
    int SubImageFlag() const { return subImageFlag; }
    const TextLines& RecordLines() const { return recordLines; }
    int Calibratable() const { return calibratable; }
    int ProjectCalibrated() const { return projectCalibrated; }
    double MetresPerPixel() const { return metresPerPixel; }
    bool Marked() const { return marked; }
    const QPointer<QObject>& OwnerView() const { return ownerView; }

    // A new operand's id; it holds its own data.
    void AssignId(int newId) { id = ownerId = newId; }
    // Renumbers the operand; what it shows stays.
    void SetId(int newId) { id = newId; }
    // The operand whose data this one shows.
    void SetOwnerId(int owner) { ownerId = owner; }
    void SetSourceName(std::string s) { sourceName = std::move(s); }
    void SetComment(std::string text) { comment = std::move(text); }
    void SetFrame(const OZO_Rect& r) { frame = r; }
    void SetInputFlag(int on) { inputFlag = on; }
    void SetSubImageFlag(int on) { subImageFlag = on; }
    void SetRecordLines(TextLines lines) { recordLines = std::move(lines); }
    void SetCalibratable(int on) { calibratable = on; }
    void SetProjectCalibrated(int on) { projectCalibrated = on; }
    void SetMetresPerPixel(double m) { metresPerPixel = m; }
    void Mark(bool on) { marked = on; }
    // The count of marked operands the store keeps; null when the operand leaves it.
    void CountMarkIn(size_t* count) { marked.CountIn(count); }
    void SetOwnerView(QObject* view) { ownerView = view; }

protected:
    void SetFilePath(std::string path) { filePath = std::move(path); }

private:
    int kind = OPERAND_NONE;
    int id = -1;
    int ownerId = -1;
    OZO_Name name;
    std::string sourceName;
    std::string filePath;
    std::string comment;
    OZO_Rect frame;
    int inputFlag = 0;
    int subImageFlag = 0;
    TextLines recordLines;
    int calibratable = 0;
    int projectCalibrated = 0;
    double metresPerPixel = 0.0;
    OZO_OperandMark marked;
    // The project view the operand belongs to (operand_views/project_view.h), told of changes by
    // posted messages.
    QPointer<QObject> ownerView;
};

// A value operand: a real number, an RGB triple, a complex number or three doubles.
class OZO_ValDoc : public OZO_Operand {
public:
    OZO_ValDoc(int id, const OZOengine::PixelValue& value, const OZO_Rect& frame);

    int CopyFrom(const OZO_Operand& other) override;
    int Invert(const OZO_Operand& source) override;
    int Abs(const OZO_Operand& source) override;
    std::string GetValueText(QPoint) override;

    virtual int Add(const OZO_ValDoc& a, const OZO_ValDoc& b);
    virtual int Subtract(const OZO_ValDoc& a, const OZO_ValDoc& b);
    virtual int Multiply(const OZO_ValDoc& a, const OZO_ValDoc& b);
    virtual int Divide(const OZO_ValDoc& a, const OZO_ValDoc& b);

    double CalibratedMagnitude() const;
    // Writes the value's text to OutputBaseName() + ".txt"; ST_TEXT_WRITE_FAILED when it cannot,
    // with "<file>: <the system's reason>" in *reason when given.
    int SaveAsText(std::string* reason = nullptr) const;
    // The text lines the operand shows in its frame, top to bottom.
    std::vector<std::string> DisplayLines() const;

    const OZOengine::PixelValue& Value() const { return value; }
    int CalibrationUnit() const { return calibrationUnit; }
    void SetValue(const OZOengine::PixelValue& v) { value = v; }
    void SetCalibrationUnit(int unit) { calibrationUnit = unit; }

private:
    OZOengine::PixelValue value;
    int calibrationUnit = 0;  // 0 linear, 1 area
};

// The popup a value operand shows for the operand manager's placement mode (operations, insert
// before, insert after), greyed and checked.
MenuNode ValueContextPopup(const OZO_ValDoc& operand, OZO_EditKind variant);
