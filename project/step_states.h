#pragma once

// The named states of a project run that the workbench reads. The numbers are those the program
// has always used.

// The batch run mode; the run buttons are enabled in every mode but Idle.
enum class OZO_RunMode : int {
    Idle = 0,            // no batch processing set up
    Ready = 1,           // file lists set up (or rewound), at the first combination
    Failed = 2,          // a batch run failed on an image
    EveryPass = 3,       // run every combination of the file lists
    OnePass = 5,         // run one combination and pause at its end
    ListRegistered = 6,  // a replayed file-list block has become the batch list; OnePass at the log's end
};

// The project view's edit mode: what the next left click on an operand does. Each Edit command
// sets one; the next run step ends it.
enum class OZO_ViewEditMode : int {
    None = 0,
    DeleteChain = 1,         // delete the operation that made the operand, and what depends on it
    AddOperation = 2,        // the operand's operation menu
    InsertInputBefore = 3,   // an input operation before the operand
    InsertAfter = 4,         // an operation after the operand
    InsertProject = 5,       // another open project after the operand
    PickReplaceTarget = 6,   // the output of the operation whose inputs are replaced
    PickReplaceSource = 7,   // its first new input; the operation is armed again
    Revert = 8,              // the last extended edit taken back; its re-run is going
};
