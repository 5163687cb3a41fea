#pragma once
// The gallery's page of cutting controls: the section track bar, the minute and second spin
// edits, the LED timer and the progress bars, wired together as the main window uses them.
class QRect;
class QWidget;

// A skinned panel with all cutting controls, placed at bounds inside parent.
QWidget* BuildCuttingControlsPage(QWidget* parent, const QRect& bounds);
