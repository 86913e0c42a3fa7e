#pragma once
#include <cstdint>

namespace ozo {

// Window messages of the programs' own, numbered from WM_USER as on the platform they come from; the
// numbers travel between the workbench and the viewer, so they must not change.
constexpr uint32_t WM_USER = 0x400;
// A menu command for a window: wParam the command id.
constexpr uint32_t WM_COMMAND = 0x111;

// Between the workbench's windows and dialogs.
constexpr uint32_t UM_REGION_ACCEPT = WM_USER + 104;         // 0x468
constexpr uint32_t UM_TRACKER_CHANGED = WM_USER + 105;       // 0x469
constexpr uint32_t UM_REGION_EDITED = WM_USER + 106;         // 0x46A
constexpr uint32_t UM_GAMMA_CHANGED = WM_USER + 107;         // 0x46B, also in the viewer
constexpr uint32_t UM_EDIT_ENTER = WM_USER + 108;            // 0x46C
constexpr uint32_t UM_RUN_STEP = WM_USER + 156;              // 0x49C
constexpr uint32_t UM_RUN_END = WM_USER + 157;               // 0x49D
constexpr uint32_t UM_REGION_SELECTED = WM_USER + 159;       // 0x49F
// UM_REGION_SELECTED's wParam when the region window went without a rectangle (0: one was chosen).
constexpr uint64_t kRegionCancelled = 1;
constexpr uint32_t UM_MEMORY_CHECK = WM_USER + 168;          // 0x4A8
// UM_MEMORY_CHECK's wParam from the operation manager after each finished step: free memory is
// checked with the force flag left as it is. Any other wParam sets the flag first.
constexpr uint64_t kMemoryCheckAfterStep = 1;
constexpr uint32_t UM_CALIB_LINE_DONE = WM_USER + 170;       // 0x4AA
constexpr uint32_t UM_CALIB_LINE_LENGTH = WM_USER + 171;     // 0x4AB
constexpr uint32_t UM_CALIBRATION_CHANGED = WM_USER + 172;   // 0x4AC
constexpr uint32_t UM_CALIB_WINDOW_CLOSED = WM_USER + 173;   // 0x4AD
constexpr uint32_t UM_PIXEL_EDITOR_CLOSED = WM_USER + 174;   // 0x4AE
constexpr uint32_t UM_EDITOR_CLOSED = UM_PIXEL_EDITOR_CLOSED;  // the same message under its short name
constexpr uint32_t UM_NEIGHBOURHOOD_STORE = WM_USER + 175;   // 0x4AF
constexpr uint32_t UM_NEIGHBOURHOOD_CANCEL = WM_USER + 176;  // 0x4B0
constexpr uint32_t UM_ITEM_EDITED = WM_USER + 177;           // 0x4B1
constexpr uint32_t UM_OPERATION_DONE = WM_USER + 178;        // 0x4B2
// UM_OPERATION_DONE's wParam for a step that ran on the receiver's own thread and succeeded: the done
// message stands for UM_MEMORY_CHECK (kMemoryCheckAfterStep) too, which the worker posts before it.
constexpr uint64_t kOperationDoneWithMemoryCheck = 1;
constexpr uint32_t UM_BUSY_START = WM_USER + 179;            // 0x4B3
constexpr uint32_t UM_FOLDER_CHANGED = WM_USER + 180;        // 0x4B4

// From the viewer program to the workbench's project view.
constexpr uint32_t UM_VIEWER_PALETTE = WM_USER + 165;        // 0x4A5
constexpr uint32_t UM_VIEWER_CLOSED = WM_USER + 167;         // 0x4A7
constexpr uint32_t UM_VIEWER_GAMMA = WM_USER + 169;          // 0x4A9
constexpr uint32_t UM_VIEWER_UNIFORM = WM_USER + 182;        // 0x4B6

// Between the viewer's windows.
constexpr uint32_t UM_HISTOGRAM_LEVEL = WM_USER + 101;       // 0x465
constexpr uint32_t UM_NEIGHBOURS_CLOSED = WM_USER + 102;     // 0x466
constexpr uint32_t UM_HISTOGRAM_CLOSED = WM_USER + 103;      // 0x467
constexpr uint32_t UM_2DHIST_CELL = WM_USER + 109;           // 0x46D
constexpr uint32_t UM_OVERLAY_CLEAR = WM_USER + 110;         // 0x46E
constexpr uint32_t UM_PROFILE_POSITION = WM_USER + 111;      // 0x46F
constexpr uint32_t UM_PROFILE_HOVER = WM_USER + 112;         // 0x470
constexpr uint32_t UM_HISTOGRAM_HOVER = WM_USER + 113;       // 0x471
constexpr uint32_t UM_2DHISTOGRAM_CLOSED = WM_USER + 114;    // 0x472
constexpr uint32_t UM_CONNECTIVITY_4 = WM_USER + 115;        // 0x473
constexpr uint32_t UM_CONNECTIVITY_8 = WM_USER + 116;        // 0x474
constexpr uint32_t UM_HISTOGRAM_VIEW_MODE = WM_USER + 117;   // 0x475
constexpr uint32_t UM_LINE_START = WM_USER + 118;            // 0x476
constexpr uint32_t UM_LINE_END = WM_USER + 119;              // 0x477
constexpr uint32_t UM_PROFILE_CLOSED = WM_USER + 161;        // 0x4A1

}  // namespace ozo
