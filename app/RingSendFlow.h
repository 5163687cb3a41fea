#pragma once
// Sending the marked ring to a phone or to the personal space on the ring service: the size limit,
// the phone dialog, a hidden temporary render when no ring file is at hand, and the upload window,
// which is kept so the same ring can be sent again without a second upload.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/RingSaveFlow.h"

class QWidget;
class TfrmSendToMobile;

class TRingSendFlow {
    Q_DECLARE_TR_FUNCTIONS(TRingSendFlow)

public:
    TRingSendFlow(QWidget* owner, const TRingMainPaths& paths, TRingSaveFlow& save);
    ~TRingSendFlow();

    // What the window knows about the ring at the moment of sending.
    std::function<int32_t()> EstimateRingSizeKB;
    std::function<int32_t()> CutStart;
    std::function<int32_t()> CutEnd;
    std::function<int32_t()> RingBitrate;
    QString LocalIP;
    // Shows a service page in the modal web window.
    std::function<void(const QString& address)> ShowWebPage;

    // Mode 0: to a phone (asks for the number first); 1: to the personal space.
    void SendToPhone(int mode);
    // Starts rendering the section into outputFile with no window; false when it did not start.
    bool RenderForUpload(const QString& outputFile);
    // The upload window of the last send, kept until the next one.
    TfrmSendToMobile* UploadWindow() const { return upload_.get(); }
    // Lets go of the kept upload window (before the ring maker it may have followed goes).
    void ReleaseUploadWindow();

private:
    TfrmSendToMobile* NewUploadWindow();

    QWidget* owner_;
    TRingMainPaths paths_;
    TRingSaveFlow& save_;
    std::unique_ptr<TfrmSendToMobile> upload_;
};

// The machine's address for the service: the first IPv4 address of its host name, or empty when
// that is a loopback address or there is none.
QString LocalIPFrom(const QStringList& hostNameAddresses);
QString GetLocalIP();

// Starts the host player's ring search for text (the host simulator in this build).
void StartRingSearch(const QString& programFolder, const QString& text);
// Opens the service's help page in the desktop's browser, or with showWebPage (the program's own
// web window) when no browser answers.
void OpenHelpPage(const QString& programFolder, const std::function<void(const QString&)>& showWebPage);
// The service's page of rings others made from the song songFile.
QString OtherRingsAddress(const QString& programFolder, const QString& songFile);
