/*
 * Produces value operands, either computed from a source or set from text. A computed result is
 * first kept in the operation and reaches destination 1 only when Publish runs, so execution
 * leaves the shown value alone. A set value is parsed from text once, then serves the record, the
 * destination and callers that ask for the carried value.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operations/catalogue/project_vocabulary.h"
#include "operations/operation_families.h"
#include "operations/operation_records.h"
#include "platform/numbers.h"

using namespace OZOengine::status_codes;
using namespace op_record;
using ozo::NumberAt;

namespace {

double ChannelByte(double v) {
    // Converting a double outside the int64_t range is undefined, so such values and non-finite
    // ones become 0. Others lose their fraction and keep the low eight bits: 300.7 gives 44 and -1
    // gives 255.
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0.0;
    return static_cast<double>(static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF));
}
}  // namespace

// Value statistics.
void OZO_vunitOp::CreateDestinations() {
    auto* value = new OZO_ValDoc(ElementAt(destinationIds, 0), OZOengine::PixelValue::Real(0.0),
                                 ElementAt(destinationFrames, 0));
    AddDestination(value);
}

// The cast is unchecked: callers must already know that the operand is an OZO_ImgOpd with an
// image, as RunStatistic establishes before calling the statistic.
OZOengine::OZO_Image& ImageOf(OZO_Operand& imageOperand) { return *static_cast<OZO_ImgOpd&>(imageOperand).Image(); }

int OZO_vunitOp::RunStatistic(OZO_Statistic (*statistic)(OZO_Operand& source)) {
    BuildLinks();
    NameDestination();
    auto* image = sources.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(sources[0]);
    auto* value = dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0));
    if (!image || !image->Image() || !value) return ST_STATISTICS_OF_NON_IMAGE;
    Keep(statistic(*image));
    return 0;
}

void OZO_vunitOp::Keep(const OZO_Statistic& result) {
    result_ = result;
    hasResult_ = true;
}

void OZO_vunitOp::Publish() {
    // Clearing the flag at the end makes each kept result publish once; a further call without a
    // new Keep does nothing.
    if (!hasResult_) return;
    if (auto* value = dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0))) {
        value->SetValue(result_.value);
        if (result_.calibratable) {
            value->SetCalibratable(1);
            value->SetCalibrationUnit(result_.calibrationUnit);
        }
    }
    hasResult_ = false;
}

int OZO_vabsOp::Execute() {
    BuildLinks();
    NameDestination();
    auto* source = dynamic_cast<OZO_ValDoc*>(ElementAt(sources, 0));
    if (!source) return ST_VALUE_OPERAND_EXPECTED;
    if (!dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0))) return ST_WRONG_OPERAND_TYPE;
    // The plain value converts to an OZO_Statistic with calibratable 0, so Publish leaves the
    // destination's calibration untouched.
    Keep(source->Value().Abs());
    return 0;
}

// Set value.
OZO_vsetOp::OZO_vsetOp(int destinationId, const std::string& text, const OZO_Rect& frame)
    : OZO_Oper(operation_code::OZO_vsetOp) {
    AddDestinationId(destinationId);
    SetValueText(text);
    destinationFrames.push_back(frame);
    // Comes last because the record is built from the id, value and frame set above.
    WriteRecord();
}

bool OZO_vsetOp::GetCarriedValue(OZOengine::PixelValue& out) {
    out = value;
    return true;
}

OZO_Point OZO_vsetOp::GetIconPosition(int) const { return LeftOfDestination(*this); }

int OZO_vsetOp::ReadRecord(const RecordView& lines) {
    if (int status = ReadDestinationId(*this, lines)) return status;
    SetValueText(std::string(lines.Text(KeyOpdVal)));
    return ReadDestinationFrame(*this, lines);
}

bool OZO_vsetOp::TakeRecordOf(const OZO_Oper& read) {
    // This check must precede the static_cast, which does not verify the type itself.
    if (!ReadsAlike(read)) return false;
    const auto& set = static_cast<const OZO_vsetOp&>(read);
    destinationIds = set.destinationIds;
    destinationFrames = set.destinationFrames;
    value = set.value;
    valueText = set.valueText;
    return true;
}

void OZO_vsetOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kDest1, ElementAt(destinationIds, 0)));
    // The text is regenerated from the parsed value, so valueText and the record agree even if the
    // input was spelled differently.
    valueText = value.ToText(7);
    recordLines.push_back(MakeTextElement(KeyOpdVal, valueText));
    WriteDestinationRect(ElementAt(destinationFrames, 0));
}

void OZO_vsetOp::SetValueText(const std::string& text) {
    valueText = text;
    using OZOengine::PixelValue;
    // "Re" is tested before 'R' because both forms start with that letter. In "Re=1.5 Im=2" the
    // numbers are read at offsets 3 and 10; without "Im" the imaginary part is 0.
    if (text.compare(0, 2, "Re") == 0) {
        size_t im = text.find("Im");
        value = PixelValue::Complex(NumberAt(text, 3), im == std::string::npos ? 0.0 : NumberAt(text, im + 3));
    } else if (!text.empty() && text[0] == 'R') {
        // "R=300 G=20 B=5" gives 44, 20 and 5. B is looked for only after G is found, and absent
        // channels stay 0.
        double r = ChannelByte(NumberAt(text, 2)), g = 0.0, b = 0.0;
        size_t gp = text.find('G');
        if (gp != std::string::npos) {
            g = ChannelByte(NumberAt(text, gp + 2));
            size_t bp = text.find('B');
            if (bp != std::string::npos) b = ChannelByte(NumberAt(text, bp + 2));
        }
        value = PixelValue::Rgb(r, g, b);
    } else {
        value = PixelValue::Real(NumberAt(text, 0));
    }
}

void OZO_vsetOp::CreateDestinations() {
    auto* doc = new OZO_ValDoc(ElementAt(destinationIds, 0), value, ElementAt(destinationFrames, 0));
    // The document is its own owner, so its id must be assigned by then.
    doc->SetOwnerId(doc->Id());
    doc->SetInputFlag(1);
    AddDestination(doc);
}

