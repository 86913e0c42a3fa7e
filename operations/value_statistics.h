#pragma once
// The value statistics: one source reduced to a value operand, and the catalogue's VALUE_STATISTIC
// rows.
#include "engine/core/pixel_value.h"
#include "operations/catalogue/operation_catalogue.h"
#include "operations/unit_operations.h"

class OZO_ImgOpd;
namespace OZOengine {
class OZO_Image;
}

// What a value statistic gives its destination: the value, and for lengths and areas the
// calibration the project's scale is applied with.
struct OZO_Statistic {
    OZO_Statistic(const OZOengine::PixelValue& v) : value(v) {}
    OZOengine::PixelValue value;
    int calibratable = 0;
    int calibrationUnit = 0;  // 0 linear, 1 area
};
inline OZO_Statistic RealStatistic(double v) { return OZOengine::PixelValue::Real(v); }
inline OZO_Statistic LinearMeasure(double v) {
    OZO_Statistic s = OZOengine::PixelValue::Real(v);
    s.calibratable = 1;
    return s;
}
inline OZO_Statistic AreaMeasure(double v) {
    OZO_Statistic s = LinearMeasure(v);
    s.calibrationUnit = 1;
    return s;
}
// The data image of an image operand the statistic has been checked to be.
OZOengine::OZO_Image& ImageOf(OZO_Operand& imageOperand);

class OZO_vunitOp : public OZO_unitOp {
public:
    using OZO_unitOp::OZO_unitOp;
    // A real 0 value operand with the recorded id and frame.
    void CreateDestinations() override;

protected:
    // Links, naming, then source 1's statistic kept for destination 1; 3000 when source 1 is not an
    // image operand with an image, the destination keeping its value.
    int RunStatistic(OZO_Statistic (*statistic)(OZO_Operand& source));
    // Keeps a result for Publish.
    void Keep(const OZO_Statistic& result);
    // The kept statistic stored whole in destination 1, on the thread that paints it.
    void Publish() override;

private:
    OZO_Statistic result_{OZOengine::PixelValue::Real(0.0)};
    bool hasResult_ = false;
};

// The absolute value of a value operand; an image bound by an edited record is refused (1002).
class OZO_vabsOp : public OZO_vunitOp {
public:
    OZO_vabsOp() : OZO_vunitOp(operation_code::OZO_vabsOp) {}
    int Execute() override;
};

// The VALUE_STATISTIC rows: a value destination holding the row's statistic of its image source.
#define OZO_ROW_CLASS_VALUE_STATISTIC(code, cls, base, cursors) \
    class cls : public base {                                   \
    public:                                                     \
        cls() : base(code) {}                                   \
        int Execute() override;                                 \
    };
#include "operations/row_classes.inc"
