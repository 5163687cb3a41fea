#pragma once
// The gallery's page of lists and pages: a long owner-drawn ring list under a column header with
// its scroll bar (rows reorder by dragging or Alt+arrows), and a web frame showing a local page.
class QRect;
class QString;
class QWidget;

// A skinned panel with the list controls and the web frame, placed at bounds inside parent;
// pageFile is the local page the web frame and the web window show.
QWidget* BuildListsPage(QWidget* parent, const QRect& bounds, const QString& pageFile);
