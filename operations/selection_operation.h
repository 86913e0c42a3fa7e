#pragma once
// The interactive sub-image selection: the region window writes the rectangle, the copy is made on
// the GUI thread. The project view draws the rectangle on the source's thumbnail
// (workbench/operation_painting.h).
#include "operations/unit_operations.h"

class OZO_iselctOp : public OZO_iunitOp {
public:
    OZO_iselctOp() : OZO_iunitOp(47) {}
    int ReadRecord(const TextLines& lines) override;
    void WriteRecord() override;
    // Opens source 1's region window on the rectangle (the whole image while all zero); 900 when
    // source 1 is no image, the window's status when it cannot open.
    void PrepareInteractive(QObject* owner) override;
    // The part of the rectangle inside source 1 (made at least one pixel each way) copied into a
    // new sub-image; 2556 when no column of it is inside, 2557 when no row is. The rectangle
    // becomes the one copied.
    void CreateDestinations() override;
    // Links and the record, which holds the rectangle copied.
    int Execute() override;
    OZO_Rect selection;
};
