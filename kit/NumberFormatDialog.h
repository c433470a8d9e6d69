// The number format of tables, boards and reports: its formatter and the small modal dialog
// "mvkDigitalFormat" in which the user changes it.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

struct NumberFormat;

namespace DigitalFormat {
// The value printed by the format: conversion e (mode not 0) or f (mode 0) with its width and precision.
kvstring Format(const NumberFormat& format, double value);
}  // namespace DigitalFormat

// The dialog procedure of "mvkDigitalFormat"; its init parameter is the address of the NumberFormat to
// edit. It ends with IDOK when the record was changed, 0 when cancelled.
INT_PTR DigitalFormatDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the dialog modally over the frame; true when the record was changed.
bool EditNumberFormat(NumberFormat* format);
