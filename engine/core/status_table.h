/*
 * Holds the program's numeric status codes, their symbolic names and their message texts as one
 * list, so that code needing two of the three can draw them from the same row. Nothing here
 * creates an object or an enumeration: the header defines only macros, and rows become code where
 * a source file expands the list with a row macro of its own. The same list can be expanded
 * repeatedly with different row macros, for instance once for constants and once for messages, and
 * the results agree because they share the rows. Rows run in ascending code order, grouped by
 * subject, with gaps between numbers.
 */
#pragma once

// Every status code of the system, once: X(code, NAME, "text"), in the order the message table is
// filled. Texts are kept exactly as the program has always shown them, spelling and edge blanks
// included: users and scripts match on them. A row whose text is OZO_NO_STATUS_TEXT names a code
// the system returns without a message; it stays out of the message table and answers the
// unknown-code text. Codes never change once given out.
#define OZO_NO_STATUS_TEXT nullptr

// X is the name of a three-argument macro, applied to the rows in turn. With a row macro producing
// NAME = code, the first two rows become ST_OK = 0, ST_USER_INTERRUPTED = 5. No separator stands
// between rows, so the row macro must supply it. Codes have gaps (5 is the second row), so a code
// is not a row index. The text argument may be a null pointer, so literal concatenation cannot be
// relied on. Each row but the last needs its backslash as the line's final character; group
// headings use block comments because a line comment would swallow the rows spliced after it.
#define OZO_STATUS_TABLE(X) \
    /* General and project execution */ \
    X(0, ST_OK, "No Error") \
    X(5, ST_USER_INTERRUPTED, "User interrupted execution of the project") \
    X(7, ST_NOT_FOR_TYPE, "Requested operation cannot be performed for this image type") \
    X(9, ST_NOT_FOR_HISTOGRAM_TYPE, "Requested operation cannot be performed for this histogram type") \
    X(10, ST_UNDO_ON_EMPTY_PROJECT, "Undo operation is appled to an empty project") \
    X(20, ST_WRONG_OPERAND_TYPE, "Internal error. Operation is applied to a wrong type of operand") \
    X(22, ST_COPY_OF_UNSUPPORTED_OPERAND, "Internal error. Attempt to create a copy of unsupported type of operand") \
    X(25, ST_UNEXPECTED_EXCEPTION, "Internal error. Operation stopped on an unexpected exception") \
    /* Image files in general */ \
    X(95, ST_BPP_NOT_SUPPORTED, "This bits-per-pixel format is not supported") \
    X(97, ST_OUTPUT_FORMAT_NOT_SUPPORTED, "This output file format is not supported") \
    X(99, ST_BITMAP_FORMAT_NOT_SUPPORTED, "This bitmap file format is not supported") \
    X(100, ST_FILE_FORMAT_NOT_SUPPORTED, "This image file format is not supported") \
    X(101, ST_PATH_NOT_FOUND, "File path is not found") \
    X(102, ST_TIFF_TAGS_MISSING, "Some of the compulsary tags in tiff are missing") \
    X(130, ST_IMAGE_FILE_CANNOT_OPEN, "Cannot open image file") \
    X(131, ST_INPUT_IS_NAMED_PIPE, "Cannot open image file. Is a named pipe, not a regular file") \
    X(132, ST_INPUT_IS_SOCKET, "Cannot open image file. Is a socket, not a regular file") \
    X(133, ST_INPUT_IS_CHARACTER_DEVICE, "Cannot open image file. Is a character device, not a regular file") \
    X(134, ST_INPUT_IS_BLOCK_DEVICE, "Cannot open image file. Is a block device, not a regular file") \
    X(135, ST_INPUT_IS_DIRECTORY, "Cannot open image file. Is a directory") \
    /* Swap cache of the memory manager */ \
    X(200, ST_CACHE_NAME_UNKNOWN, "Memory management internal error. Image cache file name is unknown") \
    X(210, ST_CACHE_RESTORE_FAILED, "Memory management internal error. Cannot restore image from cache, e.g. tmp directory path was changed") \
    X(220, ST_CACHE_WRITE_FAILED, "Memory management internal error. Cannot write image into cache, e.g. tmp directory path was changed") \
    X(225, ST_CACHE_COPY_SOURCE_MISSING, "Memory management internal error. Missing cache file for copy source of current image, e.g. tmp directory path was changed") \
    X(230, ST_CACHE_ENTRY_MISSING, "Memory management internal error. Missing entry into memory managment tracking table") \
    X(240, ST_CACHE_STORE_BUSY, "Memory management error. Operand pixel store was busy when program attmpted to cache it") \
    /* BMP and JPEG files, display bitmap, histogram export */ \
    X(300, ST_BMP_CANNOT_OPEN, "Cannot open BMP file") \
    X(310, ST_JPEG_CANNOT_OPEN, "Cannot open JPEG file for reading") \
    X(312, ST_JPEG_CANNOT_CREATE, "Cannot open JPEG file for writing") \
    X(314, ST_JPEG_GREY_OR_RGB_ONLY, "Cannot save JPEG file if it is not grey scale of 24-bit colour") \
    X(320, ST_BMP_CANNOT_READ, "Cannot read BMP file") \
    X(321, ST_BMP_MULTIPAGE, " Multipage BMP file format is not supported") \
    X(322, ST_BMP_INCOMPLETE, "Could not complete reading bitmap (BMP) file") \
    X(325, ST_BMP_HEADER_UNREADABLE, "Could not read BMP file header") \
    X(330, ST_BMP_WRONG_FORMAT, "Wrong format for BMP file") \
    X(331, ST_JPEG_MULTIPAGE, "Multipage JPEG images are not supported") \
    X(340, ST_BMP_CANNOT_CREATE, "Cannot create a BMP file") \
    X(342, ST_BMP_COLUMN_OUTSIDE, "Attempt to modify a BMP column outside BMP boundaries") \
    X(344, ST_BMP_ROW_OUTSIDE, "Attempt to modify a BMP row outside BMP boundaries") \
    X(350, ST_BMP_NO_PIXEL_STORE, "Attempt to write a BMP file before its pixel store is created") \
    X(351, ST_BITMAP_NO_PIXEL_STORE, "Attempt to use a display bitmap before its pixel store is created") \
    X(352, ST_BITMAP_NOT_INITIALISED, "Attempt to use display bitmap before it is initialised") \
    X(355, ST_BITMAP_COPY_SIZE_DIFFERS, "Internal bitmap copy failed because size of source bitmap structures is different from destination") \
    X(360, ST_BITMAP_WIDTH_DIFFERS, "Inconsistancy between image width and width of its display bitmap") \
    X(370, ST_BITMAP_HEIGHT_DIFFERS, "Inconsistancy between image height and height of its display bitmap") \
    X(380, ST_BITMAP_BPP_DIFFERS, "Inconsistancy between image bits-per-pixel and bits-per-pixel of its display bitmap") \
    X(382, ST_BITMAP_NOT_24BIT, "Attempt to set pixels on 24-bit bitmap which has different bits-per-pixel format. 24-bit bitmaps are used to dispaly 16, 24,32 and 64-bit images") \
    X(384, ST_BITMAP_24BIT_ACCESS_FAILED, "Internal error, attempt to get access to 24-bit pixel buffer for image processing operation failed") \
    X(385, ST_BITMAP_SET_PIXEL_FAILED, "Cannot set pixel on display bitmap") \
    X(387, ST_CONVERT_SOURCE_NOT_24BIT, "Cannot convert 24-bit image into 16-bit because source is not a 24-bit image") \
    X(390, ST_BMP_WRITE_FAILED, "BMP file recording failed") \
    X(395, ST_HISTOGRAM_SAVE_FAILED, "Saving of the histogram in a text file failed") \
    /* Text images */ \
    X(400, ST_TEXT_CANNOT_OPEN, "Cannot open image file in TXT format") \
    X(402, ST_TEXT_FIRST_ROW_TOO_SHORT, "First row of text image contains less then 2 pixels") \
    X(403, ST_TEXT_MULTIPAGE, "Multipage text image format is not supported") \
    X(404, ST_TEXT_ROW_LENGTH_DIFFERS, "One of the rows in a TXT image has a length different from that of the first row") \
    X(406, ST_TEXT_UNREADABLE, "Contents of the TXT file cannot be read") \
    X(407, ST_TEXT_WRITE_FAILED, "Failed to write TXT image file") \
    /* Memory and work buffers */ \
    X(408, ST_NO_MEMORY, "System memory is low. Cannot allocate more memory") \
    X(410, ST_NO_MEMORY_BYTES, "System memory is low. Cannot allocate memory for array of bytes") \
    X(412, ST_NO_MEMORY_BOOLEANS, "System memory is low. Cannot allocate memory for array of boolean values") \
    X(415, ST_NO_MEMORY_BYTE_POINTERS, "System memory is low. Cannot allocate memory for pointers on array of bytes") \
    X(420, ST_NO_MEMORY_16BIT, "System memory is low. Cannot allocate memory for 16-bit array") \
    X(422, ST_NO_MEMORY_32BIT, "System memory is low. Cannot allocate memory for 32-bit array") \
    X(425, ST_QUEUE_OVERRUN, "Memory error.Queue buffer overun") \
    X(426, ST_QUEUE_TOO_BIG, "Memory error.Memory requested for a queue object is too big") \
    X(427, ST_POINTER_STACK_OVERRUN, "Memory error. Pointer stack buffer overun") \
    X(428, ST_NO_MEMORY_PIXEL_STACK, "System memory is low. Attempt to allocate memory for pixel pointer stack failed") \
    X(432, ST_NO_MEMORY_DOUBLE_POINTERS, "System memory is low. Cannot allocate memory for 8-byte floating point pointers") \
    X(433, ST_NO_MEMORY_DOUBLES, "System memory is low. Cannot allocate memory for 8-byte floating point array") \
    X(436, ST_NO_MEMORY_FLOATS, "System memory is low. Cannot allocate memory for 4-byte floating point array") \
    X(438, ST_NO_MEMORY_RGB_PALETTE, "System memory is low. Cannot allocate memory for rgb palette") \
    X(440, ST_NO_MEMORY_BITMAP_PALETTE, "System memory is low. Cannot allocate memory for bitmap palette") \
    X(442, ST_NO_MEMORY_OBJECT, "System memory is low. Cannot allocate memory the object") \
    X(444, ST_NO_MEMORY_RECONSTRUCTION, "During reconstruction procedure memory allocation request failed. System memory is low") \
    X(446, ST_NO_MEMORY_COMPLEX, "System memory is low. Cannot allocate memory for 16-byte complex array") \
    /* Operand kinds, project file, calibration and configuration */ \
    X(498, ST_OPERANDS_NOT_IMAGES_OR_VALUES, "Binary operation can only have images or values as operands. Other types of operands were used") \
    X(500, ST_PROJECT_INVALID, "Supplied OZO project file is invalid") \
    X(501, ST_PROJECT_UNKNOWN_OPERATION, "Operation code in OZO project file cannot be attributed to any known operations") \
    X(502, ST_PROJECT_NO_SOURCE_ID, "Expected operand source id is missing from the project file") \
    X(504, ST_PROJECT_NO_SOURCE_PATH, "Expected operand source path is missing from the project file") \
    X(506, ST_PROJECT_NO_RECT_TOP, "Expected operand rectangle top is missing from the project file") \
    X(508, ST_PROJECT_NO_RECT_BOTTOM, "Expected operand rectangle bottom is missing from the project file") \
    X(510, ST_PROJECT_NO_RECT_LEFT, "Expected operand rectangle left is missing from the project file") \
    X(512, ST_PROJECT_NO_RECT_RIGHT, "Expected operand rectangle right is missing from the project file") \
    X(514, ST_PROJECT_NO_FILE_TYPE, "Expected input/output file type is missing from the project file") \
    X(516, ST_PROJECT_NO_DESTINATION_ID, "Expected operand destination id is missing from the project file") \
    X(518, ST_PROJECT_NO_DESTINATION_PATH, "Expected operand destination path is missing from the project file") \
    X(519, ST_PROJECT_NO_BATCH_LIST, "Expected batch destination file list is missing from the project file") \
    X(520, ST_PROJECT_NO_VALUE, "Expected operand value is missing from the project file") \
    X(522, ST_PROJECT_NO_START_TAG, "Expected operation start tag is not found in project file line") \
    X(524, ST_PROJECT_NO_END_TAG, "Expected operation end tag is not found in project file line") \
    X(530, ST_PROJECT_TOO_SHORT, "Attempt to read a project file which has less than 2 lines") \
    X(532, ST_PROJECT_NO_SETTINGS, "This project does not have project settings specified. This is not an error but rather a status message") \
    X(540, ST_CALIBRATION_IMAGE_CANNOT_OPEN, "Image for pixel size calibration cannot be open") \
    X(600, ST_CONFIG_NO_CURRENT_DIRECTORY, "During configuration file saving the application could not obtain current directory path") \
    /* Sizes and types of source and destination images */ \
    X(700, ST_NO_SOURCE, "Source image operand is missing") \
    X(701, ST_SOURCE_WIDTHS_DIFFER, "All source images should have the same width") \
    X(702, ST_WIDTH_DIFFERS, "Source image operand width differs from destination image width") \
    X(703, ST_ROTATED_WIDTH_DIFFERS, "Source image operand width differs from destination image height. Problem when image is rotated by 90 degrees") \
    X(704, ST_HISTOGRAM_WIDTH_NOT_256, "histogram image width is not expected 256") \
    X(705, ST_EXPANSION_WIDTH_WRONG, "Destination image operand width is set incorrectly for border expansion operation") \
    X(706, ST_NO_OPERAND_WIDTH_256, "in this operation one operand should have width of 256 pixels") \
    X(707, ST_CONTRACTION_WIDTH_WRONG, "Destination image operand width is set incorrectly for image contraction operation") \
    X(708, ST_UPSAMPLING_WIDTH_WRONG, "Destination image operand width is set incorrectly for image upsampling operation") \
    X(709, ST_DOWNSAMPLING_WIDTH_WRONG, "Destination image operand width is set incorrectly for image downsampling operation") \
    X(710, ST_SOURCE_HEIGHTS_DIFFER, "All source images should have the same height") \
    X(712, ST_HEIGHT_DIFFERS, "Source image operand height differs from destination image height") \
    X(713, ST_UPSAMPLING_HEIGHT_WRONG, "Destination image operand height is set incorrectly for image upsampling operation") \
    X(715, ST_DOWNSAMPLING_HEIGHT_WRONG, "Destination image operand height is set incorrectly for image downsampling operation") \
    X(717, ST_ZOOM_WIDTH_TOO_SMALL, "Source image width is too small for smooth zoom") \
    X(719, ST_ZOOM_HEIGHT_TOO_SMALL, "Source image height is too small for smooth zoom") \
    X(721, ST_ROTATED_HEIGHT_DIFFERS, "Source image operand height differs from destination image width. Problem when image is rotated by 90 degrees") \
    X(722, ST_HISTOGRAM_HEIGHT_NOT_256, "histogram image height is not expected 256") \
    X(723, ST_EXPANSION_HEIGHT_WRONG, "Destination image operand height is set incorrectly for border expansion operation") \
    X(724, ST_NO_OPERAND_HEIGHT_256, "in this operation one operand should have hight of 256 pixels") \
    X(725, ST_CONTRACTION_HEIGHT_WRONG, "Destination image operand height is set incorrectly for image contraction operation") \
    X(726, ST_SET_WIDTH_FAILED, "Error setting destination image width") \
    X(727, ST_SET_HEIGHT_FAILED, "Error setting destination image height") \
    X(728, ST_TYPE_DIFFERS, "Source image operand type (bpp and integral or floating point) differs from destimnation image type") \
    X(730, ST_BPP_DIFFERS, "Source image operand bit-per-pixel count differs from that of destination image") \
    X(732, ST_THRESHOLD_BPP_DIFFERS, "In treshold operation source image operand bit-per-pixel differs from foreground image (second operand) bpp") \
    X(734, ST_HIST2D_WRONG_TYPE, "In operation of image segmentation by 2d historgam areas the image supplied as 2d histogram has a wrong type") \
    X(735, ST_HIST2D_TOO_MANY_LEVELS, "In operation of image segmentation by 2d historgam areas the image supplied as 2d histogram has more than 65535 levels. Labeling of a 2D histogram cannot produce more than 256x256 levels") \
    X(736, ST_CONVERT_NEEDS_1BIT, "In operation of image type conversion operation source image should have 1 bit per pixel type") \
    X(737, ST_CONVERT_NEEDS_8BIT, "In operation of image type conversion operation source image should have 8 bit per pixel type") \
    X(738, ST_CONVERT_NEEDS_16BIT, "In operation of image type conversion operation source image should have 16 bit per pixel type") \
    X(739, ST_CONVERT_NEEDS_24BIT, "In operation of image type conversion operation source image should have 24 bit per pixel type") \
    X(740, ST_CONVERT_NEEDS_32BIT, "In operation of image type conversion operation source image should have 32 bit per pixel integral type") \
    X(741, ST_CONVERT_NEEDS_FLOAT, "In operation of image type conversion operation source image should have 32 bit per pixel float type") \
    X(742, ST_CONVERT_NEEDS_DOUBLE, "In operation of image type conversion operation source image should have 64 bit per pixel floating point type") \
    X(744, ST_CONVERSION_NOT_SUPPORTED, "Conversion from source to destination image type is not supported") \
    X(746, ST_CONVERT_NEEDS_COMPLEX, "In operation of image type conversion operation source image should be of complex type") \
    X(750, ST_ELLIPSE_ZERO_X_AXIS, "Attempt to create elliptic mask with zero-size X axis") \
    X(752, ST_ELLIPSE_ZERO_Y_AXIS, "Attempt to create elliptic mask with zero-size Y axis") \
    /* Operands of operations */ \
    X(800, ST_SAVE_NO_SOURCE, "In operand save operations source operand is not set") \
    X(900, ST_NO_IMAGE_OPERAND, "At least one operand in this operaion should be an image") \
    X(902, ST_NO_VALUE_OPERAND, "At least one operand in this operaion should be a value") \
    X(905, ST_SOURCE_NOT_SUPPLIED, "One of the multiple expected image sources is not supplied") \
    X(910, ST_NON_HOMOGENEOUS_IMAGES, "This operation can not be performed on non-homogeneous images") \
    X(1000, ST_BINARY_OP_NEEDS_VALUE, "This binary operation requires at least one value as an operand") \
    X(1002, ST_VALUE_OPERAND_EXPECTED, "In this operation value operand is expected") \
    X(1004, ST_VALUE_NOT_POSITIVE, "Value operand supplied for this operation should be positive") \
    X(1005, ST_BINARY_OP_NEEDS_IMAGE, "This binary operation requires at least one image as an operand") \
    X(1010, ST_BINARY_OP_NEEDS_TWO_IMAGES, "This binary operation requires 2 images as operands") \
    X(1020, ST_CONDITION_NEEDS_VALUES, "In conditional operation the operands setting the condition should both be values ") \
    X(1030, ST_EQUALITY_OPERANDS_MIXED, "In conditional equality operation the operands setting the condition should both be either images or values ") \
    /* 2-D histogram background and HSI conversion */ \
    X(1100, ST_HIST2D_BACKGROUND_LOAD_FAILED, "Internal error. Cannot load background bitmap for 2d histogram") \
    X(1110, ST_HIST2D_BACKGROUND_COPY_FAILED, "Internal error. Cannot copy pixels from the 2d histogram background bitmap") \
    X(1200, ST_HSI_SATURATION_NEGATIVE, "Image saturation supplied for HSI to RGB conversion is negative. Should be between 0 and 1") \
    X(1202, ST_HSI_SATURATION_ABOVE_1, "Image saturation supplied for HSI to RGB conversion exceeds 1. Should be between 0 and 1") \
    /* TIFF files */ \
    X(1299, ST_TIFF_CANNOT_READ, "Cannot read tiff file") \
    X(1300, ST_TIFF_CANNOT_OPEN, "Cannot open tiff file") \
    X(1301, ST_TIFF_NO_MEMORY, "System memory is low. Cannot allocate memory for TIF file") \
    X(1302, ST_TIFF_NO_BITS_PER_SAMPLE, "In the current tif file a compulsory tag bites-per sample is not set") \
    X(1303, ST_TIFF_BITS_NOT_SUPPORTED, "Bits-per-sample format of the supplied TIF is not supported") \
    X(1304, ST_TIFF_NO_SAMPLES_PER_PIXEL, "In the current TIF file a compulsory tag samples-per-pixel is not set") \
    X(1305, ST_TIFF_SAMPLES_NOT_SUPPORTED, "Samples-per-pixel format of the supplied TIF is not supported") \
    X(1306, ST_TIFF_NO_WIDTH, "In the current tif file a compulsory tag image width is not set") \
    X(1308, ST_TIFF_NO_LENGTH, "In the current tif file a compulsory tag image length is not set") \
    X(1310, ST_TIFF_PLANAR_NOT_SUPPORTED, "During attempt to open TIF file unsupported planar configuration was encounted") \
    X(1312, ST_PALETTE_MISSING, "Attempt to created a paletted file without specifying the palette") \
    X(1314, ST_PALETTE_TOO_LARGE, "Palette size exceeds 256. Not supported") \
    X(1316, ST_TIFF_NO_SAMPLE_FORMAT, "In the current TIF file of type DOUBLE sample format tag is not set") \
    X(1318, ST_TIFF_DOUBLE_NOT_FLOATING, "In the current TIF file of type DOUBLE sample format is not a floating point format") \
    X(1320, ST_TIFF_READ_ERROR, "Error reading TIF file") \
    X(1321, ST_TIFF_GREY12_NOT_SUPPORTED, "Non-RGB 12-bpp tiff is not supported") \
    X(1322, ST_TIFF_RGB36_STRIPS_ONLY, "Only 36-bit strip oriented TIF is supported") \
    X(1330, ST_TIFF_SET_WIDTH_FAILED, "Cannot set TIF tag for image width") \
    X(1332, ST_TIFF_SET_HEIGHT_FAILED, "Cannot set TIF tag for image height") \
    X(1334, ST_TIFF_SET_BPP_FAILED, "Cannot set TIF tag for image bits-per-pixel") \
    X(1336, ST_TIFF_SET_COMPRESSION_FAILED, "Cannot set TIF tag for image compression") \
    X(1338, ST_TIFF_SET_PALETTE_PHOTOMETRIC_FAILED, "Cannot set TIF tag for image photometric palette") \
    X(1340, ST_TIFF_SET_RGB_PHOTOMETRIC_FAILED, "Cannot set TIF tag for image photometric rgb") \
    X(1342, ST_TIFF_SET_ORIENTATION_FAILED, "Cannot set TIF tag for image's photometric orientation") \
    X(1344, ST_TIFF_SET_SAMPLES_PER_PIXEL_FAILED, "Cannot set TIF tag for image's photometric sample-per-pixel") \
    X(1346, ST_TIFF_SET_ROWS_PER_STRIP_FAILED, "Cannot set TIF tag for image's rows per strip") \
    X(1348, ST_TIFF_SET_PLANAR_FAILED, "Cannot set TIF tag for image's planar configuration") \
    X(1350, ST_TIFF_SET_COLOUR_MAP_FAILED, "Cannot set TIF tag for image colour map") \
    X(1352, ST_TIFF_SET_SAMPLE_FORMAT_FAILED, "Cannot set TIF tag for image sample format") \
    X(1354, ST_TIFF_SET_DESCRIPTION_FAILED, "Cannot set tif tag for image description required for FFT image") \
    X(1356, ST_TIFF_READ_DESCRIPTION_FAILED, "Cannot read tif tag for image description required for FFT image") \
    X(1360, ST_TIFF_WIDTH_DIFFERS, "Width of the image operand differs from the width of the TIF file") \
    X(1370, ST_TIFF_HEIGHT_DIFFERS, "Height of the image operand differs from that of the TIF file") \
    X(1380, ST_TIFF_BPP_DIFFERS, "Bits-per-pixel parameter of the image operand differs from that of the TIF file") \
    X(1384, ST_TIFF_CANNOT_CREATE, "Cannot open TIF file for writing") \
    X(1386, ST_TIFF_NO_MEMORY_SCANLINE, "Cannot allocate memory for TIF file scanline") \
    X(1390, ST_TIFF_WRITE_ERROR, "Error during writing TIF file") \
    X(1392, ST_TIFF_NO_TILE_WIDTH, "Tile oriented tiff has no tile width tag") \
    X(1394, ST_TIFF_NO_TILE_LENGTH, "Tile oriented tiff has no tile length tag") \
    X(1396, ST_TIFF_TILE_SAMPLES_NOT_SUPPORTED, "The number of samples per pixel are not supported for tiled tiff") \
    X(1398, ST_TIFF_TILE_READ_ERROR, "Error reading tiff tile") \
    X(1400, ST_TIFF_TILE_BITS_NOT_SUPPORTED, "The combination of bits per pixel and samples per pixel are not supported for tiled tiff") \
    /* Histogram re-mapping and FFT images */ \
    X(1500, ST_REMAP_FRACTION_OUTSIDE, "In histogram re-mapping operations the fraction value shoud be >0 but <1") \
    X(1600, ST_NOT_FFT_IMAGE, "The source complex image does not appear to be an FFT image") \
    X(1602, ST_FFT_HEIGHT_DIFFERS, "The height of the original image imbeded into FFT does not match current image") \
    X(1604, ST_FFT_WIDTH_DIFFERS, "The width of the original image imbeded into FFT does not match current image") \
    X(1606, ST_DIMENSIONS_NOT_EVEN, "Image dimensions for this operation expected to be even") \
    /* Sub-images, cropping and kernel size against image size */ \
    X(2000, ST_SUBIMAGE_NEGATIVE_Y, "Attempt to obtain a subimage with negative vertical position inside encompassing image") \
    X(2002, ST_SUBIMAGE_NEGATIVE_X, "Attempt to obtain a subimage with negative horizontal position inside encompassing image ") \
    X(2004, ST_SUBIMAGE_OUTSIDE_HORIZONTALLY, "Attempt to obtain a subimage extending horizontally outside encompassing image") \
    X(2006, ST_SUBIMAGE_OUTSIDE_VERTICALLY, "Attempt to obtain a subimage extending vertically outside encompassing image") \
    X(2011, ST_MIRROR_BORDER_TOO_WIDE, "Attempt to augment an image by mirrowing border region when border region exceeds half of the source image size") \
    X(2020, ST_CROP_SIZE_WRONG, "Image cropping operation produces incorrect image size") \
    X(2556, ST_SUBIMAGE_TOO_WIDE, "Attempt to obtain a subimage within the image wider then image itself") \
    X(2557, ST_SUBIMAGE_TOO_HIGH, "Attempt to obtain a subimage within the image higher then image itself") \
    X(2656, ST_PLACED_SUBIMAGE_TOO_WIDE, "Attempt to place a subimage within the image wider then image itself") \
    X(2657, ST_PLACED_SUBIMAGE_TOO_HIGH, "Attempt to place a subimage within the image higher then image itself") \
    X(2770, ST_KERNEL_TOO_WIDE, "Convolution kernel is wider then half of source image") \
    X(2772, ST_KERNEL_TOO_HIGH, "Convolution kernel is higher then half of source image") \
    /* Statistics, kernels and filters, kinds of image */ \
    X(3000, ST_STATISTICS_OF_NON_IMAGE, "Attempt to obtain a result of statsistical operation from non-image operand") \
    X(3001, ST_SEPARABLE_KERNEL_TOO_WIDE, "Separable horizontal convolution kernel width exceeds half-width of the image") \
    X(3002, ST_SEPARABLE_KERNEL_TOO_HIGH, "Separable horizontal convolution kernel width exceeds height exceeds half-hight of the image") \
    X(3004, ST_KERNEL_SIZE_NOT_ODD, "Convolution kernel should have an odd size") \
    X(3005, ST_KERNEL_REFUSED_3005, "Kernel size of 1 is not supported. Kernel should be larger than one pixel") \
    X(3006, ST_KERNEL_HEIGHT_EVEN, "Even kernel height is not supported") \
    X(3007, ST_KERNEL_RADIUS_BELOW_2, "For this operation kernel radius should be at least 2") \
    X(3008, ST_KERNEL_WIDTH_EVEN, "Even kernel width is not supported") \
    X(3010, ST_MEDIAN_KERNEL_EVEN, "Even kernel size in median filter is not supported") \
    X(3011, ST_KERNEL_SIZE_TOO_LARGE, "Number supplied as a kernel size is too large. Kernel size should be less than 2147483648") \
    X(3012, ST_KERNEL_SIZE_NEGATIVE, "Negative number supplied as a kernel size") \
    X(3013, ST_KERNEL_WIDTH_ZERO, "Zero is given as convolution kernel width") \
    X(3014, ST_KERNEL_REFUSED_3014, "Kernel size is less than 1 or is not a number") \
    X(3015, ST_KERNEL_HEIGHT_ZERO, "Zero is given as convolution kernel height") \
    X(3016, ST_KERNEL_DIVISOR_TOO_LARGE, "For filters with integral kernels and divisors which are power of 2 (e.g. binomial smoothing), divisor limits the kernel size. Divisor cannot be more then 2^24") \
    X(3018, ST_KERNEL_TYPE_NOT_SUPPORTED, "Function using a kernel asked to employ a kernel type not supported by the function") \
    X(3020, ST_CONVOLUTION_NEEDS_REAL_KERNEL, "general convolution can be only used with kernels of type double or float") \
    X(3022, ST_ISOTROPIC_NEEDS_SYMMETRIC_KERNEL, "Isotropic filters can be only used with symmetric kernels") \
    X(3024, ST_DEVIATION_NOT_POSITIVE, "Standard deviation parameter supplied should be a positive number") \
    X(3030, ST_ISOTROPIC_HISTOGRAM_BUILD_FAILED, "In isotropic filter construction of fixed size histogram failed. Internal error.") \
    X(3032, ST_ISOTROPIC_HISTOGRAM_UPDATE_FAILED, "In isotropic filter update of fixed size histogram failed. Internal error.") \
    X(3040, ST_INTENSITY_RANGE_TOO_SMALL, "Intensity range set for intensity constrained operation is too small or negative") \
    X(3100, ST_BINARY_ONLY, "This operation can only be performed on binary images") \
    X(3102, ST_BINARY_SOURCE_ONLY, "Requested operation expects binary image as a source") \
    X(3105, ST_MASK_NOT_BINARY, "In masked operations image supplied as a mask has to be a binary image") \
    X(3110, ST_RGB_ONLY, "Attempt to use an operation defined on 24-bit images on an image with other bit count type") \
    /* Masks, histograms, splines, labelling, distance transform, watershed, grain size and eigenvectors */ \
    X(4000, ST_MASK_CROP_NO_RECTANGLE, "Crop by mask procedure failed to find a rectangle inside the mask") \
    X(5000, ST_HISTOGRAM_NO_COUNTS, "Histogram of the source image cannot be counted. System memory may be low") \
    X(5002, ST_HISTOGRAM_NOT_SET, "Histogram of the source image is not set") \
    X(5004, ST_HISTOGRAM_LEVEL_ABSENT, "Attempt to remove a grey level from a histogram, but the level is not present in it") \
    X(6000, ST_SPLINE_DEGREE_ABOVE_5, "Cannot apply spine of a degree higher than 5") \
    X(7000, ST_TOO_MANY_BLOBS, "Too many blobs! Will not be able to display labeled image") \
    X(7003, ST_NO_BLOBS, "Labelling of the image returned 0 blobs. Either image consists of a single blob or memory allocation failed") \
    X(7005, ST_BLOB_COUNT_ABOVE_MAXIMUM, "Number of blobs in a labelled image exceeds maximum allowed") \
    X(7010, ST_NO_LABELS, "Label operation was not performed but the result was requested") \
    X(7100, ST_DISTANCE_TOO_MANY_LEVELS, "Too many grey levels in Distance Transform! Will not be able to display Distance Transform image") \
    X(7110, ST_NO_DISTANCE_TRANSFORM, "Distance transform operation was not performed but the result was requested") \
    X(7115, ST_INTERPOLATION_MASK_TOO_THICK, "This interpolation procedure can work only with masks thinner than 255 pixels") \
    X(7120, ST_NO_WATERSHED, "Watershed segmentation operation was not performed but its result was requested") \
    X(7122, ST_WATERSHED_IMAGE_TOO_BIG, "In watershed segmentation on double images image size is to big") \
    X(7200, ST_GRAIN_SIZE_TOO_FEW_INTERCEPTS, "In ASTM grain size calculation number of intercepts too small to calculate grain size") \
    X(7500, ST_EIGENVECTORS_FAILED, "Eigenvector calculation failed") \
    /* Menus and pixel access */ \
    X(8001, ST_MENU_ITEM_MISSING, "Attempt to enable a non-existing menu item") \
    X(8500, ST_PIXELS_NOT_SET, "Attempt to use OZO_Image pixels prior to setting them") \
    X(8502, ST_COMPONENT_PIXEL_OUTSIDE, "In multi-component image attempt to calculate a pix value outside the image size of an image component") \
    X(8504, ST_COMPONENT_NUMBER_ILLEGAL, "In multi-component image attempt to access component of illegal number,e.g. component 4 in RGB image") \
    /* Look-up tables and gamma */ \
    X(9000, ST_LUT3D_VALUE_ABSENT, "Attempt to set a value innto 3d LUT with pixel value which was not present when the LUT was created. LUT mormally is created per image and does not contain all 2^24 entries") \
    X(9010, ST_LUT_NOT_ALLOCATED, "Attempt to fill a look up table without allocationg memory for it") \
    X(9020, ST_GAMMA_LUT_TOO_MANY_LEVELS, "Request to build a gamma LUT with more than 65535 levels") \
    X(9100, ST_GAMMA_NOT_APPLICABLE, "Attempt to use gamma when image is not a 24-bit or palette is not grey scale or elevetion") \
    X(9110, ST_GAMMA_NOT_POSITIVE, "Image gamma correction factor cannot be 0 or negative") \
    /* Rank, fuzzy c-means, palettes, file lists and powers */ \
    X(10000, ST_RANK_OUTSIDE_0_1, "Rank value can be between 0 and 1") \
    X(12000, ST_FCM_CLUSTERS_BELOW_2, "In fuzzy c-means algorithm number of clusters parameter is less than 2") \
    X(12001, ST_FCM_CLUSTERS_ABOVE_255, "In fuzzy c-means algorithm number of clusters parameter is more than 255") \
    X(12002, ST_CLUSTERS_ABOVE_GREY_LEVELS, "Requested number of clusters is larget than number of grey levels in the image") \
    X(12004, ST_FCM_SINGLE_VALUE_0, "In fuzzy c-means algorithm image consists of pixel with single value 0") \
    X(12005, ST_FCM_MEMBERSHIP_ZERO_SUM, "Problem in fuzzy c-means algorithm. During iteration membership values added to 0") \
    X(12006, ST_FCM_NO_CLUSTER_CENTRE, "Problem in fuzzy c-means algorithm. Cluster centre parameter is missing") \
    X(12100, ST_GREY_PALETTE_ABOVE_256, "Attempt to create a grey palette with number of grey levels exceeding 256") \
    X(12102, ST_GREY_PALETTE_BELOW_1, "Attempt to create a grey palette with number of grey levels less then 1") \
    X(12104, ST_RGB_PALETTE_TOO_LARGE, "Attempt to create a rgb palette with number of distinct levels exceeding 256^3") \
    X(12106, ST_RGB_PALETTE_TYPE_UNSUPPORTED, "Attempt to use a rgb palette of unsupported type") \
    X(12107, ST_PRECALCULATED_PALETTE_UNKNOWN, "Attempt to use a precalculated unknown but alegedly pre-calculated palette") \
    X(12108, ST_DISPLAY_MIN_ABOVE_MAX, "Image cannot be displayed because min disply level of the image is set higher than maximum display level") \
    X(12112, ST_DISPLAY_LUT_NOT_SET, "Display bitmap for the image cannot be created because display LUT is not set") \
    X(12114, ST_DISPLAY_LUT_NOT_BINARY, "Display bitmap for the binary image cannot be created because display LUT is not binary") \
    X(12116, ST_DISPLAY_LUT_WRONG_TYPE, "Internal error. Display bitmap for the image cannot be created because display LUT is of a wrong type") \
    X(12118, ST_DISPLAY_BMP_NOT_CREATED, "Internal error. Display bitmap for the image cannot be created because display BMP object was not created") \
    X(12120, ST_ELEVATION_PALETTE_TOO_LARGE, "Attempt to create a elevation palette with number of distinct levels exceeding size of elevation palette") \
    X(12122, ST_COLOUR_INDEX_OUTSIDE_PALETTE, "Colour index is outside palette boundaries") \
    X(12124, ST_NO_FILE_PALETTE, "Attempt to display the image with custom palette read from source file but the file did not have the palette") \
    X(12125, ST_RGB_NEEDS_FILE_PALETTE, "Attempt convert 8-bit image into RGB without custom palette read from source file") \
    X(12126, ST_FCM_PALETTE_BEFORE_FCM, "Attempt to display the image with fuzzy c-means palette without prior calculation of FCM") \
    X(12127, ST_CLUSTER_PALETTE_BEFORE_CLUSTERS, "Attempt to display the image with cluster palette without prior calculation of clusters ") \
    X(12128, ST_THUMBNAIL_PALETTE_FAILED, "Could not set palette on operator thumbnail bitmap") \
    X(12130, ST_FULL_SIZE_PALETTE_FAILED, "Could not set palette on operator full size bitmap image") \
    X(12132, ST_SET_PALETTE_FAILED, "Could not set specified palette ") \
    X(12134, ST_COMPLEX_NEEDS_GREY_PALETTE, "In the display of complex images only grey palette can be used") \
    X(12136, ST_CIRCULAR_PALETTE_TOO_LARGE, "Attempt to create a circular palette with number of distinct levels exceeding size of circular palette") \
    X(12200, ST_FILE_LISTS_FULL, "Maximum number of file lists in the project was reached. Remove lists for some operands to add others") \
    X(12300, ST_NEGATIVE_TO_POWER, "Negative number encountered. Negative number cannot be raised to a power")
