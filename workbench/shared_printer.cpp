/*
 * Builds the printer on the first call and keeps it.
 */
#include "workbench/shared_printer.h"

#include <QPrinter>

QPrinter& SharedPrinter() {
    static QPrinter printer;
    return printer;
}
