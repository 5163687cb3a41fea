#pragma once
// The kinds of song the window takes: the open dialog's filter and the test for dropped files.
#include <QString>
#include <QStringList>

// The open dialog's filter, "description|patterns|…".
QString OpenDialogFilter();
// The paths among paths whose extension is a song's, in order, at most limit of them.
QStringList SongsAmong(const QStringList& paths, int limit);
