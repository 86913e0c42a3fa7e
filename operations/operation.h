#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_value.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "operands/operand.h"
#include "operands/operand_store.h"
#include "operands/project_text.h"
#include "operations/catalogue/operation_descriptor.h"

class QObject;

struct OZO_Point {
    int x = 0;
    int y = 0;
    bool operator==(const OZO_Point&) const = default;
};

// One diagram link from a source operand to the operation's icon; the project view paints it
// (workbench/operation_painting.h).
class OZO_Line {
public:
    virtual ~OZO_Line() = default;
    OZO_Point from;
    OZO_Point to;
    uint32_t colour = 0;  // r | g << 8 | b << 16
};

// The base of every operation: its descriptor copy, the ids, frames, names and objects of its
// operands, its record lines and its diagram links. Used by one thread at a time.
class OZO_Oper : public OZO_PlacedOperation {
public:
    explicit OZO_Oper(int code);
    ~OZO_Oper() override;
    OZO_Oper(const OZO_Oper&) = delete;
    OZO_Oper& operator=(const OZO_Oper&) = delete;

    virtual std::string GetDescription();
    virtual bool GetCarriedValue(OZOengine::PixelValue& out);
    virtual OZO_Point GetIconPosition(int i) const;
    virtual int ReadRecord(const RecordView& record) = 0;
    // Takes what ReadRecord read into `read`, an operation of this same class made from its code and
    // not yet bound, as if this one had read the same lines; false when the class cannot say so,
    // and then only ReadRecord reads it. A class whose ReadRecord reads more than its base's
    // overrides this too.
    virtual bool TakeRecordOf(const OZO_Oper&) { return false; }
    // Before an interactive operation runs: asks the user for what it needs, owner being told of the
    // answer by a posted message. Throws the status when it cannot ask.
    virtual void PrepareInteractive(QObject*) {}
    // Throws an int status code when no destination can be made.
    virtual void CreateDestinations() = 0;
    virtual void DeleteDestinations();
    virtual int Execute() = 0;
    // Raises 700 when an id, frame or name the record needs is missing.
    virtual void WriteRecord() = 0;
    virtual void RecordSources();
    virtual void BuildLinks() {}
    virtual bool HasFileList() const { return false; }
    virtual void SetFileList(const std::vector<std::string>&) {}
    virtual void GetFileList(std::vector<std::string>&) const {}
    virtual void DeleteLinks();
    // Called on the GUI thread once Execute has succeeded, before the step completes: a result kept
    // by Execute reaches operands that the view paints meanwhile.
    virtual void Publish() {}
    // The cursor ids shown while sources 2.. are picked; null below two sources.
    virtual int* GetCursorIds() { return cursorIds.empty() ? nullptr : cursorIds.data(); }

    void AddLink(OZO_Point from, OZO_Point to);
    QString GetSlotLabel(int i) const;
    void AddSourceId(int id) { sourceIds.push_back(id); }
    void AddDestinationId(int id) { destinationIds.push_back(id); }
    void AddSourceName(const std::string& s) { sourceNames.push_back(s); }
    void AddDestinationName(const std::string& s) { destinationNames.push_back(s); }
    void AddSource(OZO_Operand* operand) { sources.push_back(operand); }
    void AddDestination(OZO_Operand* operand) { destinations.push_back(operand); }
    // Execute's answer once its result is computed: a display that could not be made is kept here
    // to be reported, and the step keeps its result (0).
    int KeepResult(int displayStatus) {
        if (displayStatus != 0) this->displayStatus = displayStatus;
        return 0;
    }
    // Raises 700 without source frames.
    OZO_Rect GetRightmostSourceRect() const;
    void AppendRecordTo(TextLines& log);
    void SetOperandIds(int sourceId, const OZO_Rect& sourceFrame, int destinationId, const OZO_Rect& destinationFrame);
    void WriteOperandRect(const std::string& name, const OZO_Rect& r);
    void WriteSourceRect(int k, const OZO_Rect& r);
    void WriteDestinationRect(const OZO_Rect& r);

    // The operand store's placement interface.
    int DestinationCount() const override { return descriptor.destinationCount; }
    std::vector<int> SourceIds() const override { return sourceIds; }
    std::vector<OZO_Rect> SourceRects() const override { return sourceFrames; }
    void AppendDestination(int id, const OZO_Rect& frame) override;

    OperationDescriptor descriptor;
    std::vector<int> sourceIds;
    std::vector<int> destinationIds;
    std::vector<OZO_Rect> sourceFrames;
    std::vector<OZO_Rect> destinationFrames;
    std::vector<std::string> sourceNames;
    std::vector<std::string> destinationNames;
    std::vector<OZO_Operand*> sources;       // not owned
    std::vector<OZO_Operand*> destinations;  // owned until handed to the operand store
    std::vector<std::unique_ptr<OZO_Line>> links;
    TextLines recordLines;
    std::vector<int> cursorIds;

    // Set once the step's result is stored; painting reads it from the GUI thread meanwhile.
    bool Executed() const { return executed.load(); }
    void MarkExecuted() { executed = true; }
    // A display failure kept by the worker, handed over once to the step's report.
    int TakeDisplayStatus() { return displayStatus.exchange(0); }
    const std::string& FailureReason() const { return failureReason; }

protected:
    // Why Execute failed in the system's words, for a line of its own under the status's message;
    // set by the worker before its result is stored, read once that result is seen.
    std::string failureReason;

    // The records of the operations with n image sources and one destination.
    void WriteSourcesRecord(int n);
    int ReadSourcesRecord(const RecordView& record, int n);
    // Whether read is of this class and code: what its ReadRecord read, this one's reads alike.
    bool ReadsAlike(const OZO_Oper& read) const;
    // TakeRecordOf for a class whose ReadRecord is ReadSourcesRecord alone.
    bool TakeSourcesRecordOf(const OZO_Oper& read);
    // One link per source ending left of destination 1, shifted by the offsets.
    void BuildSourceLinks(const std::vector<int>& offsets);

private:
    std::atomic<bool> executed{false};
    std::atomic<int> displayStatus{0};
};

// Reading and writing record pieces; each returns 0 or the status code of the first missing line.
int ReadOperandRect(const RecordView& record, const std::string& name, OZO_Rect& out);
int ReadSourceRect(const RecordView& record, int k, OZO_Rect& out);
int ReadDestinationRect(const RecordView& record, OZO_Rect& out);
// The leading decimal integer of a key's text; false when the key is missing or empty.
bool ReadRecordNumber(const RecordView& record, const std::string& key, int& out);

void ToUtf8String(const QString& text, std::string& out);
void FromUtf8String(const std::string& text, QString& out);

// Bounds-checked element access of the operation arrays: a missing element is a missing operand (700).
template <class T>
T& ElementAt(std::vector<T>& v, size_t i) {
    if (i >= v.size()) OZOengine::RaiseStatus(OZOengine::ST_NO_SOURCE);
    return v[i];
}
template <class T>
const T& ElementAt(const std::vector<T>& v, size_t i) {
    if (i >= v.size()) OZOengine::RaiseStatus(OZOengine::ST_NO_SOURCE);
    return v[i];
}
// Overwrites entry i, or appends when the vector is just short of it.
template <class T>
void StoreAt(std::vector<T>& v, size_t i, const T& value) {
    if (i < v.size()) v[i] = value;
    else v.push_back(value);
}
