#include "operations/operation_families.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <locale>
#include <cctype>
#include <system_error>

#include "engine/core/status_codes.h"
#include "engine/int_image.h"
#include "operands/image_operand.h"
#include "operands/project_vocabulary.h"

using namespace OZOengine::status_codes;

namespace {
const std::string kSrc1 = std::string(KeyOpdIdSrc) + "1";
const std::string kDest1 = std::string(KeyOpdIdDest) + "1";
const std::string kPathSrc1 = std::string(KeyOpdPathSrc) + "1";
const std::string kPathDest1 = std::string(KeyOpdPathDest) + "1";
const std::string kListDest1 = std::string(KeyOpdListDest) + "1";

OZO_Point LeftOfDestination(const OZO_Oper& op) {
    const OZO_Rect& d = ElementAt(op.destinationFrames, 0);
    return {d.left - 32, (d.top + d.bottom) / 2 - 16};
}

// Reads destination id 1, or 516.
int ReadDestinationId(OZO_Oper& op, const TextLines& lines) {
    int id = 0;
    if (!ReadRecordNumber(lines, kDest1, id)) return ST_PROJECT_NO_DESTINATION_ID;
    StoreAt(op.destinationIds, 0, id);
    return 0;
}

int ReadDestinationFrame(OZO_Oper& op, const TextLines& lines) {
    OZO_Rect r;
    if (int status = ReadDestinationRect(lines, r)) return status;
    StoreAt(op.destinationFrames, 0, r);
    return 0;
}

// A path that names something other than a regular file (a folder, a device, a pipe) is refused
// before any reader opens it; a missing one is left to the loader, which asks for another file.
void RefuseIrregularPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> candidates{path};
    static const std::regex pageSuffix(R"(^(.*)_\$\d+(\.[^./\\]*)?$)");
    std::smatch m;
    if (std::regex_match(path, m, pageSuffix)) candidates.push_back(m[1].str() + m[2].str());
    for (const std::string& p : candidates) {
        std::error_code ec;
        fs::file_status st = fs::status(fs::u8path(p), ec);
        if (ec || !fs::exists(st)) continue;
        if (!fs::is_regular_file(st)) throw static_cast<int>(ST_PATH_NOT_FOUND);
    }
}

OZO_ImgDoc* OpenDestinationImage(OZO_Oper& op) {
    const std::string& path = ElementAt(op.destinationNames, 0);
    const OZO_Rect& frame = ElementAt(op.destinationFrames, 0);
    int id = ElementAt(op.destinationIds, 0);
    RefuseIrregularPath(path);
    auto* doc = new OZO_ImgDoc(frame, path);
    doc->id = id;
    doc->ownerId = id;
    if (!doc->filePath.empty() && doc->filePath != path) op.destinationNames[0] = doc->filePath;
    op.AddDestination(doc);
    return doc;
}

// The longest prefix of text[from..] that is a decimal floating-point number; 0 when there is
// none or from lies past the end.
double NumberAt(const std::string& text, size_t from) {
    if (from >= text.size()) return 0.0;
    const char* start = text.c_str() + from;
    size_t i = 0;
    while (start[i] == ' ' || start[i] == '\t') ++i;
    size_t j = i;
    if (start[j] == '+' || start[j] == '-') ++j;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(start[j]))) ++j, ++digits;
    if (start[j] == '.') {
        ++j;
        while (std::isdigit(static_cast<unsigned char>(start[j]))) ++j, ++digits;
    }
    if (digits == 0) return 0.0;
    if (start[j] == 'e' || start[j] == 'E') {
        size_t k = j + 1;
        if (start[k] == '+' || start[k] == '-') ++k;
        if (std::isdigit(static_cast<unsigned char>(start[k]))) {
            while (std::isdigit(static_cast<unsigned char>(start[k]))) ++k;
            j = k;
        }
    }
    // Parsed from a copy so the locale's decimal point plays no part.
    std::string number(start + i, start + j);
    std::istringstream in(number);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    return in.fail() ? 0.0 : v;
}

// The source as both operands of the mixed-type sum; the sizes are checked because a hand-edited
// record can pair any destination with the source.
int AddToItself(OZOengine::OZO_Image& destination, const OZOengine::OZO_Image& source) {
    if (destination.width != source.width) return ST_WIDTH_DIFFERS;
    if (destination.height != source.height) return ST_HEIGHT_DIFFERS;
    source.MixedTypeAdd(&source, &destination);
    return 0;
}

// Only the integral image classes have the bitwise logic; a replayed record on another type is
// refused rather than left to a missing slot.
int XorWithItself(OZOengine::OZO_Image& destination, const OZOengine::OZO_Image& source) {
    auto* integral = dynamic_cast<OZOengine::OZO_IntImage*>(&destination);
    if (!integral) return ST_NOT_FOR_TYPE;
    return integral->XorImages(&source, &source);
}

double ChannelByte(double v) {
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0.0;
    return static_cast<double>(static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF));
}
}  // namespace

// Conversion bases wait for their families.
void OZO_iunit128bOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }
void OZO_iunit8bOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }
void OZO_iunit16bOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }
void OZO_iunit32bOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }
void OZO_iunitFltOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }
void OZO_iunit64bOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }

// One-source family.
void OZO_unitOp::NameDestination() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    OZO_Operand* destination = destinations.empty() ? nullptr : destinations[0];
    if (!source || !destination) throw std::invalid_argument("naming without operands");
    std::string name = source->name;
    if (descriptor.name[0]) name += descriptor.name[0];
    name += std::to_string(destination->id);
    if (destination->inputFlag) destination->sourceName = name;
    destination->name = name;
    if (destination->sourceName.empty()) destination->sourceName = source->sourceName;
}

void OZO_iunitOp::CreateStandardDestination() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) throw static_cast<int>(ST_NO_SOURCE);
    auto* image = dynamic_cast<OZO_ImgOpd*>(source);
    if (!image || !image->Image()) throw static_cast<int>(ST_NO_IMAGE_OPERAND);
    auto* doc = new OZO_ImgDoc(ElementAt(destinationFrames, 0), *image->Image());
    doc->id = doc->ownerId = ElementAt(destinationIds, 0);
    AddDestination(doc);
    NameDestination();
}

int OZO_iunitOp::RunStandard(int (*call)(OZO_ImgOpd& destination, OZO_ImgOpd& source)) {
    OZO_Operand* sourceOperand = sources.empty() ? nullptr : sources[0];
    if (!sourceOperand) return ST_NO_SOURCE;
    auto* source = dynamic_cast<OZO_ImgOpd*>(sourceOperand);
    auto* destination = destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(destinations[0]);
    if (!source || !source->Image() || !destination || !destination->Image()) return ST_NO_IMAGE_OPERAND;
    BuildLinks();
    NameDestination();
    try {
        if (int status = call(*destination, *source)) return status;
    } catch (int status) {
        return status;
    }
    return RefreshDestinationDisplay(*this);
}

// The bodies of the catalogue's generic rows.
#define OZO_ROW_BODY_NONE(cls, ...)
#define OZO_ROW_BODY_OWN(cls, ...)
#define OZO_ROW_BODY_OWN_SHELL(cls, ...)
#define OZO_ROW_BODY_SHELL(cls, ...) \
    void cls::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }
#define OZO_ROW_BODY_PLAIN(cls, ...)                                                          \
    int cls::Execute() {                                                                      \
        return RunStandard([](OZO_ImgOpd& d, OZO_ImgOpd& s) -> int { return __VA_ARGS__; });  \
    }
#define OZO_ROW_BODY_VALUE_STATISTIC(cls, ...)                                                     \
    int cls::Execute() {                                                                           \
        return RunStatistic([](OZO_Operand& s) -> OZOengine::PixelValue { return __VA_ARGS__; }); \
    }
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, \
                          commands, sources, record, slot, ...)                                                  \
    OZO_ROW_BODY_##shape(cls, __VA_ARGS__)
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
#undef OZO_ROW_BODY_VALUE_STATISTIC
#undef OZO_ROW_BODY_PLAIN
#undef OZO_ROW_BODY_SHELL
#undef OZO_ROW_BODY_OWN_SHELL
#undef OZO_ROW_BODY_OWN
#undef OZO_ROW_BODY_NONE

// Value statistics.
void OZO_vunitOp::CreateDestinations() {
    auto* value = new OZO_ValDoc(ElementAt(destinationIds, 0), OZOengine::PixelValue::Real(0.0),
                                 ElementAt(destinationFrames, 0));
    AddDestination(value);
}

int OZO_vunitOp::RunStatistic(OZOengine::PixelValue (*statistic)(OZO_Operand& source)) {
    BuildLinks();
    NameDestination();
    auto* image = sources.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(sources[0]);
    auto* value = dynamic_cast<OZO_ValDoc*>(ElementAt(destinations, 0));
    if (!image || !value) return ST_STATISTICS_OF_NON_IMAGE;
    value->value = statistic(*image);
    return 0;
}

// Copy.
void OZO_icopyOp::CreateDestinations() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) throw static_cast<int>(ST_NO_SOURCE);
    const OZO_Rect& frame = ElementAt(destinationFrames, 0);
    const int id = ElementAt(destinationIds, 0);
    OZO_Operand* copy;
    if (source->kind == OPERAND_IMAGE) copy = new OZO_ImgDoc(frame);
    else if (source->kind == OPERAND_VALUE) copy = new OZO_ValDoc(id, OZOengine::PixelValue{}, frame);
    else throw static_cast<int>(ST_COPY_OF_UNSUPPORTED_OPERAND);
    copy->id = copy->ownerId = id;
    copy->frame = frame;
    AddDestination(copy);
}

int OZO_icopyOp::Execute() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_NO_SOURCE;
    OZO_Operand* destination = destinations.empty() ? nullptr : destinations[0];
    if (!destination) return ST_WRONG_OPERAND_TYPE;
    return destination->CopyFrom(*source);
}

int RefreshDestinationDisplay(OZO_Oper& op) {
    auto* image = op.destinations.empty() ? nullptr : dynamic_cast<OZO_ImgOpd*>(op.destinations[0]);
    if (!image || !image->Image() || !image->DisplayImage()) return ST_NO_IMAGE_OPERAND;
    if (int status = image->DisplayImage()->ResampleFrom(image->Image())) return status;
    image->RebuildPalettizer(*image->DisplayImage());
    if (!image->Palettizer()) return ST_DISPLAY_LUT_NOT_SET;
    if (image->DisplayBitmap() && image->Palettizer()->TableKind() == TABLE_FOUR_BYTE)
        image->DisplayBitmap()->SetPalette(image->Palettizer()->Palette(), int64_t(image->Palettizer()->Entries()));
    return image->RefreshThumbnail();
}

// Sub-image selection.
int OZO_iselctOp::ReadRecord(const TextLines& lines) {
    if (int status = OZO_iunitOp::ReadRecord(lines)) return status;
    return ReadOperandRect(lines, std::string(KeySelect), selection);
}

void OZO_iselctOp::WriteRecord() {
    OZO_iunitOp::WriteRecord();
    WriteOperandRect(std::string(KeySelect), selection);
}

void OZO_iselctOp::PrepareInteractive(OZO_View*) { throw static_cast<int>(ST_NOT_FOR_TYPE); }
void OZO_iselctOp::CreateDestinations() { throw static_cast<int>(ST_NOT_FOR_TYPE); }

// Saves.
OZO_fsaveOp::OZO_fsaveOp(int code, int sourceId, const std::string& path, const OZO_Rect& frame, int fileType)
    : OZO_Oper(code), fileType(fileType) {
    AddSourceId(sourceId);
    AddSourceName(path);
    sourceFrames.push_back(frame);
    WriteRecord();
}

int OZO_fsaveOp::ReadRecord(const TextLines& lines) {
    int value = 0;
    if (!ReadRecordNumber(lines, kSrc1, value)) return ST_PROJECT_NO_SOURCE_ID;
    StoreAt(sourceIds, 0, value);
    std::string path = UnescapeElementText(GetElementText(lines, kPathSrc1));
    if (path.empty()) return ST_PROJECT_NO_SOURCE_PATH;
    StoreAt(sourceNames, 0, path);
    OZO_Rect r;
    if (int status = ReadSourceRect(lines, 1, r)) return status;
    StoreAt(sourceFrames, 0, r);
    if (!ReadRecordNumber(lines, std::string(KeyFType), value)) return ST_PROJECT_NO_FILE_TYPE;
    fileType = value;
    return 0;
}

void OZO_fsaveOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kSrc1, ElementAt(sourceIds, 0)));
    recordLines.push_back(MakeTextElement(kPathSrc1, EscapeElementText(ElementAt(sourceNames, 0))));
    WriteSourceRect(1, ElementAt(sourceFrames, 0));
    recordLines.push_back(MakeIntElement(KeyFType, fileType));
}

OZO_Point OZO_fsaveOp::GetIconPosition(int) const {
    const OZO_Rect& s = ElementAt(sourceFrames, 0);
    return {s.right, (s.top + s.bottom) / 2 - 16};
}

// The saves name their files from the source's output base name when they write, never from
// the recorded path, and refuse a source of the wrong kind before writing anything.
int OZO_ifsaveOp::Execute() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_SAVE_NO_SOURCE;
    auto* image = dynamic_cast<OZO_ImgOpd*>(source);
    if (!image) return ST_NO_IMAGE_OPERAND;
    if (fileType < 1 || fileType > 4) return ST_FILE_FORMAT_NOT_SUPPORTED;
    return image->SaveToFile(fileType, std::string());
}

int OZO_vfsaveOp::Execute() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_SAVE_NO_SOURCE;
    auto* value = dynamic_cast<OZO_ValDoc*>(source);
    if (!value) return ST_VALUE_OPERAND_EXPECTED;
    if (fileType != 10) return ST_OUTPUT_FORMAT_NOT_SUPPORTED;
    return value->SaveAsText();
}

int OZO_iSaveHistoTxtOp::Execute() {
    OZO_Operand* source = sources.empty() ? nullptr : sources[0];
    if (!source) return ST_SAVE_NO_SOURCE;
    auto* image = dynamic_cast<OZO_ImgOpd*>(source);
    if (!image) return ST_NO_IMAGE_OPERAND;
    return image->ExportHistogramCsv(std::string());
}

// Open file.
OZO_ifopenOp::OZO_ifopenOp(int destinationId, const std::string& path, const OZO_Rect& frame) : OZO_Oper(1) {
    AddDestinationId(destinationId);
    AddDestinationName(path);
    destinationFrames.push_back(frame);
    WriteRecord();
}

std::string OZO_ifopenOp::GetDescription() {
    return OZO_Oper::GetDescription() + (destinationNames.empty() ? std::string() : destinationNames[0]);
}

OZO_Point OZO_ifopenOp::GetIconPosition(int) const { return LeftOfDestination(*this); }

int OZO_ifopenOp::ReadRecord(const TextLines& lines) {
    if (int status = ReadDestinationId(*this, lines)) return status;
    std::string path = UnescapeElementText(GetElementText(lines, kPathDest1));
    if (path.empty()) return ST_PROJECT_NO_DESTINATION_PATH;
    StoreAt(destinationNames, 0, path);
    return ReadDestinationFrame(*this, lines);
}

void OZO_ifopenOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kDest1, ElementAt(destinationIds, 0)));
    recordLines.push_back(MakeTextElement(kPathDest1, EscapeElementText(ElementAt(destinationNames, 0))));
    WriteDestinationRect(ElementAt(destinationFrames, 0));
}

void OZO_ifopenOp::CreateDestinations() { OpenDestinationImage(*this); }

// File list.
std::string OZO_ifListOp::GetDescription() {
    return OZO_Oper::GetDescription() + (destinationNames.empty() ? std::string() : destinationNames[0]);
}

OZO_Point OZO_ifListOp::GetIconPosition(int) const { return LeftOfDestination(*this); }

int OZO_ifListOp::ReadRecord(const TextLines& lines) {
    if (int status = ReadDestinationId(*this, lines)) return status;
    std::string path = UnescapeElementText(GetElementText(lines, kPathDest1));
    if (path.empty()) return ST_PROJECT_NO_DESTINATION_PATH;
    StoreAt(destinationNames, 0, path);
    ExtractBlockLines(lines, kListDest1, fileList);
    for (std::string& file : fileList) file = UnescapeElementText(file);
    if (fileList.empty()) return ST_PROJECT_NO_DESTINATION_PATH;
    return ReadDestinationFrame(*this, lines);
}

void OZO_ifListOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kDest1, ElementAt(destinationIds, 0)));
    recordLines.push_back(MakeTextElement(kPathDest1, EscapeElementText(ElementAt(destinationNames, 0))));
    TextLines block;
    TextLines escaped;
    for (const std::string& file : fileList) escaped.push_back(EscapeElementText(file));
    WrapBlock(kListDest1, escaped, block);
    recordLines.insert(recordLines.end(), block.begin(), block.end());
    WriteDestinationRect(ElementAt(destinationFrames, 0));
    if (fileList.empty()) throw static_cast<int>(ST_PROJECT_NO_BATCH_LIST);
}

void OZO_ifListOp::SetFileList(const std::vector<std::string>& files) {
    fileList = files;
    if (!fileList.empty()) StoreAt(destinationNames, 0, fileList[0]);
}

void OZO_ifListOp::CreateDestinations() { OpenDestinationImage(*this); }

// Set value.
OZO_vsetOp::OZO_vsetOp(int destinationId, const std::string& text, const OZO_Rect& frame) : OZO_Oper(21) {
    AddDestinationId(destinationId);
    SetValueText(text);
    destinationFrames.push_back(frame);
    WriteRecord();
}

bool OZO_vsetOp::GetCarriedValue(OZOengine::PixelValue& out) {
    out = value;
    return true;
}

OZO_Point OZO_vsetOp::GetIconPosition(int) const { return LeftOfDestination(*this); }

int OZO_vsetOp::ReadRecord(const TextLines& lines) {
    if (int status = ReadDestinationId(*this, lines)) return status;
    SetValueText(GetElementText(lines, KeyOpdVal));
    return ReadDestinationFrame(*this, lines);
}

void OZO_vsetOp::WriteRecord() {
    recordLines.clear();
    recordLines.push_back(MakeIntElement(KeyOpCode, descriptor.code));
    recordLines.push_back(MakeIntElement(kDest1, ElementAt(destinationIds, 0)));
    valueText = value.ToText(7);
    recordLines.push_back(MakeTextElement(KeyOpdVal, valueText));
    WriteDestinationRect(ElementAt(destinationFrames, 0));
}

void OZO_vsetOp::SetValueText(const std::string& text) {
    valueText = text;
    using OZOengine::PixelValue;
    if (text.compare(0, 2, "Re") == 0) {
        size_t im = text.find("Im");
        value = PixelValue::Complex(NumberAt(text, 3), im == std::string::npos ? 0.0 : NumberAt(text, im + 3));
    } else if (!text.empty() && text[0] == 'R') {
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
    valueSet = true;
}

void OZO_vsetOp::CreateDestinations() {
    auto* doc = new OZO_ValDoc(ElementAt(destinationIds, 0), value, ElementAt(destinationFrames, 0));
    doc->ownerId = doc->id;
    doc->inputFlag = 1;
    AddDestination(doc);
}

// Factory.
OZO_Oper* CreateOperation(int code) {
    switch (code) {
#define OZO_ROW_CASE_NONE(code, cls)
#define OZO_ROW_CASE_CLASS(code, cls) \
    case code:                        \
        return new cls();
#define OZO_ROW_CASE_OWN OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_OWN_SHELL OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_SHELL OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_PLAIN OZO_ROW_CASE_CLASS
#define OZO_ROW_CASE_VALUE_STATISTIC OZO_ROW_CASE_CLASS
#define OZO_OPERATION_ROW(code, name, category, src, dst, icons, iconIds, iconLabels, cls, base, cursors, shape, ...) \
    OZO_ROW_CASE_##shape(code, cls)
#include "operations/catalogue/operation_rows.inc"
#undef OZO_OPERATION_ROW
#undef OZO_ROW_CASE_VALUE_STATISTIC
#undef OZO_ROW_CASE_PLAIN
#undef OZO_ROW_CASE_SHELL
#undef OZO_ROW_CASE_OWN_SHELL
#undef OZO_ROW_CASE_OWN
#undef OZO_ROW_CASE_CLASS
#undef OZO_ROW_CASE_NONE
        default:
            return nullptr;
    }
}

OZO_Oper* CreateSaveOperation(int sourceId, const std::string& path, const OZO_Rect& frame, int fileType) {
    if (fileType == 10) return new OZO_vfsaveOp(sourceId, path, frame, fileType);
    if (fileType == 11) return new OZO_iSaveHistoTxtOp(sourceId, path, frame, fileType);
    return new OZO_ifsaveOp(sourceId, path, frame, fileType);
}
