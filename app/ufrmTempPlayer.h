#pragma once
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TZEZadede;

// A plain window for opening, playing, pausing and seeking a song until the skinned main window
// takes its place.
class TfrmTempPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTempPlayer(QWidget* parent = nullptr);
    ~TfrmTempPlayer() override;

    void OpenSong(const QString& fileName);
    void BringToFront();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void StateChanged(uint8_t state);
    void UpdatePosition();
    void ShowSongInfo();

    std::unique_ptr<TZEZadede> player_;
    QString song_;
    QLabel* lbSong_ = nullptr;
    QLabel* lbInfo_ = nullptr;
    QLabel* lbTime_ = nullptr;
    QPushButton* btnOpen_ = nullptr;
    QPushButton* btnPlay_ = nullptr;
    QSlider* tbPosition_ = nullptr;
    QTimer* timer_ = nullptr;
    bool dragging_ = false;
};
