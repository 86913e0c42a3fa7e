#pragma once
// The interactive sub-image selection: the region window writes the rectangle, the copy is made on
// the GUI thread. The project view draws the rectangle on the source's thumbnail
// (workbench/operation_painting.h).
#include "operations/catalogue/operation_catalogue.h"
#include "operations/unit_operations.h"

// The rectangle a selection opens on in a width x height image: one within the image as it is; one
// that reaches past an edge (a project made on a larger image) clipped to it, so that the region
// window's ranges take it; all zero, or without a pixel in the image, the whole image.
OZO_Rect SelectionInImage(const OZO_Rect& rect, int width, int height);

class OZO_iselctOp : public OZO_iunitOp {
public:
    OZO_iselctOp() : OZO_iunitOp(operation_code::OZO_iselctOp) {}
    int ReadRecord(const RecordView& record) override;
    // Its record holds the selection too: read, never taken.
    bool TakeRecordOf(const OZO_Oper&) override { return false; }
    void WriteRecord() override;
    // Opens source 1's region window on the rectangle as SelectionInImage gives it; 900 when source
    // 1 is no image, the window's status when it cannot open.
    void PrepareInteractive(QObject* owner) override;
    // The part of the rectangle inside source 1 (made at least one pixel each way) copied into a
    // new sub-image; 2556 when no column of it is inside, 2557 when no row is. The rectangle
    // becomes the one copied.
    void CreateDestinations() override;
    // Links and the record, which holds the rectangle copied.
    int Execute() override;
    OZO_Rect selection;
};
