#pragma once
#include <string_view>

// The names and tag pieces from which every line of project text is built and searched for. Modules
// that write or read project lines use these, never literal copies of the texts.
//
// Tag search is by substring, so the ">" that ends a tag keeps one name from matching inside another
// ("<Op>" is not in "<OpCode>"), while the numbered names share a prefix that the prefix search relies
// on ("<OpdIdSrc" is in "<OpdIdSrc1>").

// Tag pieces: "<" + name + ">" opens an element, "</" + name + ">" closes it.
inline constexpr std::string_view KeyTagOpen = "<";
inline constexpr std::string_view KeyTagEnd = ">";
inline constexpr std::string_view KeyTagClose = "</";

// Document and blocks.
inline constexpr std::string_view KeyXmlDeclaration = "<?xml version=\"1.0\" ?>";
inline constexpr std::string_view KeyProj = "Proj";
inline constexpr std::string_view KeyProjectSettings = "ProjectSettings";
inline constexpr std::string_view KeyOpLog = "OpLog";
inline constexpr std::string_view KeyOp = "Op";
inline constexpr std::string_view KeyOpdLog = "OpdLog";
inline constexpr std::string_view KeyOpd = "Opd";

// Project settings.
inline constexpr std::string_view KeyProjectCommt = "ProjectCommt";
inline constexpr std::string_view KeyUnitsPerPixel = "UnitsPerPixel";
inline constexpr std::string_view KeyMetersPerUnit = "MetersPerUnit";

// Operation records. The source and destination ids and the rectangle edges are prefixes of
// numbered names ("OpdIdSrc1", "OpdIdSrc2", ...).
inline constexpr std::string_view KeyOpCode = "OpCode";
inline constexpr std::string_view KeyOpdIdSrc = "OpdIdSrc";
inline constexpr std::string_view KeyOpdIdDest = "OpdIdDest";
inline constexpr std::string_view KeyOpdPathSrc = "OpdPathSrc";
inline constexpr std::string_view KeyFType = "FType";
inline constexpr std::string_view KeyOpdPathDest = "OpdPathDest";
inline constexpr std::string_view KeyOpdListDest = "OpdListDest";
inline constexpr std::string_view KeyOpdTop = "OpdTop";
inline constexpr std::string_view KeyOpdBot = "OpdBot";
inline constexpr std::string_view KeyOpdLeft = "OpdLeft";
inline constexpr std::string_view KeyOpdRght = "OpdRght";
inline constexpr std::string_view KeySelect = "Select";
inline constexpr std::string_view KeyOpdVal = "OpdVal";

// Operand records.
inline constexpr std::string_view KeyOpdId = "OpdId";
inline constexpr std::string_view KeyOpdCommt = "OpdCommt";
inline constexpr std::string_view KeyOpdPalette = "OpdPalette";
inline constexpr std::string_view KeyOpdGamma = "OpdGamma";
inline constexpr std::string_view KeyOpdLookUpMethod = "OpdLookUpMethod";
