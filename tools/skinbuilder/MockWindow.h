#pragma once
#include <QImage>
#include <QString>

// A still picture of the main window as a skin package lays it out: controls drawn in their first
// state with sample captions. For looking at a skin without running the program.
QImage RenderMainWindowMock(const QString& package, bool tint, unsigned tintColorRef);
