#pragma once
#include <QString>

#include "platform/SharedBlock.h"
#include "platform/WindowChannel.h"

// The mapping through which a second start finds the running instance's main window.
inline const QString kSingleInstanceMappingName = QStringLiteral("VornRingMakerMappingFile");
// The debug line the running instance writes when a second start brings it to the front.
inline const QString kBroughtToFrontLine = QStringLiteral("brought to front by a second start");

// When another instance runs (its mapping holds a live window), asks that window to come to the
// foreground and answers true: the caller then ends with exit code 0. A stale mapping answers false.
bool BringRunningInstanceToFront();

// The running instance's side: holds the mapping with the main window's handle for the life of the
// program. A stale mapping left by a dead instance is reused and overwritten.
class TSingleInstanceMapping {
public:
    bool Publish(platform::WindowHandle mainWindow);
    void Close() { block_.Close(); }

private:
    platform::TSharedBlock block_;
};
