#pragma once

class QPrinter;

// The printer settings of File > Print Setup, shared by the program.
QPrinter& SharedPrinter();
