#pragma once
// Shows a Flash (SWF) movie inside the skinned control tree. No Flash player exists on this
// platform: the control is built and reads movie headers, but creating the player fails, so
// loading answers false and the owners keep the control hidden.
#include <QString>
#include <functional>

#include "controls/uFlashInfo.h"
#include "skin/uQelControls.h"

class QIODevice;

using TFlashEvent = std::function<void(QObject* sender, int value)>;
using TFSCommandEvent = std::function<void(QObject* sender, const QString& command, const QString& args)>;
using TFlashCallEvent = std::function<void(QObject* sender, const QString& request)>;
using TFlashHitTest = std::function<void(QObject* sender, int x, int y, bool& allow)>;
using TFlashKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

class TQelFlashControl : public TQelControl {
    Q_OBJECT
public:
    explicit TQelFlashControl(QWidget* parent = nullptr);

    QRgb Color() const { return color_; }
    void SetColor(QRgb value) { color_ = value; }
    bool AllowKeyEvents() const { return allowKeyEvents_; }
    void SetAllowKeyEvents(bool value) { allowKeyEvents_ = value; }
    bool AllowMouseEvents() const { return allowMouseEvents_; }
    void SetAllowMouseEvents(bool value);
    // Whether a Flash player could be created.
    bool HasPlayer() const { return hasPlayer_; }
    const TFlashMovieInfo& MovieInfo() const { return movieInfo_; }

    // A resource Name of ResourceType, or the file Name when ResourceType is empty.
    bool LoadMovie(const QString& name, const QString& resourceType);
    bool LoadMovieFromStream(QIODevice& stream);
    void StopAndDeactivate();

    void Paint(QPainter& g) override;

    TFlashEvent OnReadyStateChange;
    TFlashEvent OnProgress;
    TFSCommandEvent OnFSCommand;
    TFlashCallEvent OnFlashCall;
    TFlashHitTest OnHitTest;
    TNotifyEvent OnInvalidate;
    TFlashKeyEvent OnKeyDown;
    TFlashKeyEvent OnKeyPress;
    TFlashKeyEvent OnKeyUp;

private:
    bool CreatePlayer();

    QRgb color_ = 0xFFFFFFFF;
    bool allowKeyEvents_ = false;
    bool allowMouseEvents_ = false;
    bool hasPlayer_ = false;
    TFlashMovieInfo movieInfo_;
};
