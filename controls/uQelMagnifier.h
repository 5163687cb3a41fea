#pragma once
// A close look at the song around a point of the section track bar: the waveform a few seconds
// either side at the finest peaks there are, the point marked in the middle. It shows while a thumb
// is dragged (or for a moment after a key moved one) and hides again, so the window otherwise draws
// as without it. The owner tells it the point in seconds and hands it the peaks.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <vector>

#include "controls/uQelSectionTrackBar.h"
#include "skin/uQelControls.h"

// The peaks of fromSeconds .. toSeconds, columns.size() columns of equal time, each Min > Max where
// there is nothing (outside the song, or not scanned yet). True when they will not change any more.
using TMagnifierPeaksEvent = std::function<bool(QObject* sender, double fromSeconds, double toSeconds,
                                                std::vector<TWaveColumn>& columns)>;

class TQelMagnifier : public TQelControl {
    Q_OBJECT
public:
    // Seconds shown either side of the point.
    static constexpr double kSpanSeconds = 3.0;
    // How long it stays after a key moved a thumb, and how often it looks for peaks that a running
    // scan adds meanwhile.
    static constexpr int kLingerMs = 700;
    static constexpr int kRefreshMs = 50;
    // Without a place in the skin: as wide as the bar, this tall, right above it.
    static constexpr int kDefaultHeight = 56;

    explicit TQelMagnifier(QWidget* parent = nullptr);

    // The bar it shows above when the skin does not place it.
    void SetTrackBar(TQelSectionTrackBar* bar) { bar_ = bar; }
    TQelSectionTrackBar* TrackBar() const { return bar_; }
    // The song's length in seconds (0: none); the strip shades what lies outside it.
    void SetSongSeconds(double seconds);
    double SongSeconds() const { return songSeconds_; }

    // A thumb is held at pointSeconds: shows (or follows) until Release.
    void Follow(double pointSeconds);
    // A key moved a thumb to pointSeconds: shows, and hides kLingerMs after the last such move.
    void Glance(double pointSeconds);
    // The thumb was let go: hides at once.
    void Release();
    double PointSeconds() const { return point_; }
    bool Held() const { return held_; }

    // Where the waveform is drawn: inside the 1-pixel border. Column x covers
    // point - kSpanSeconds + x * step .. + step, step = 2 * kSpanSeconds / width; the point is
    // the left edge of column width / 2, where the mark is drawn.
    QRect WaveRect() const { return rect().adjusted(1, 1, -1, -1); }
    int PointColumn() const { return WaveRect().width() / 2; }
    // The peaks last fetched, and whether they were final.
    const std::vector<TWaveColumn>& Columns() const { return columns_; }
    bool PeaksFinal() const { return final_; }

    // Looks, as a skin sets them; SetDefaultColors gives the looks of a skin without any.
    void SetColors(QRgb back, QRgb wave, QRgb point, QRgb border, QRgb outside);
    void SetDefaultColors();
    QRgb BackColor() const { return back_; }
    QRgb WaveColor() const { return wave_; }
    QRgb PointColor() const { return pointColor_; }
    QRgb BorderColor() const { return border_; }
    QRgb OutsideColor() const { return outside_; }
    // The skin gives the strip its place (else it goes above the bar), or hides it for good.
    bool SkinPlaced() const { return skinPlaced_; }
    bool SkinHidden() const { return skinHidden_; }
    // The place above the bar it takes when the skin gives none (parent coordinates).
    QRect DefaultPlace() const;

    void Paint(QPainter& g) override;

    TMagnifierPeaksEvent OnPeaks;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowAt(double pointSeconds);
    // Asks the owner for the peaks around the point; repaints.
    void Refresh();

    QPointer<TQelSectionTrackBar> bar_;
    double songSeconds_ = 0;
    double point_ = 0;
    bool held_ = false;
    std::vector<TWaveColumn> columns_;
    bool final_ = false;
    QTimer linger_;
    QTimer refresh_;

    QRgb back_ = 0, wave_ = 0, pointColor_ = 0, border_ = 0, outside_ = 0;
    bool skinPlaced_ = false;
    bool skinHidden_ = false;
};
