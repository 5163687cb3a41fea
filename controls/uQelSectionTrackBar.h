#pragma once
// The bar a ring is marked on: start and end thumbs around a highlighted section, and a play
// thumb above them. Drawn from four skin images, with the song's waveform behind the track when
// the skin colours one.
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "skin/uQelControls.h"

// The start thumb was dragged past the end, or the end thumb past the start.
enum TSwapType { stStartToEnd = 0, stEndToStart = 1 };
using TPosSwapEvent = std::function<void(QObject* sender, TSwapType swapType)>;
// A thumb (TQelSectionTrackBar::Part) was taken or moved by the mouse, still held (held), or moved
// by a key (not held); part kNone: the mouse let go.
using TThumbTrackEvent = std::function<void(QObject* sender, int part, bool held)>;

// A key asks the focused thumb to move: a small or a large step either way, or to an end.
enum TThumbStep { tsSmallLess, tsSmallMore, tsLargeLess, tsLargeMore, tsFirst, tsLast };
// part is the focused thumb (TQelSectionTrackBar::Part).
using TThumbKeyEvent = std::function<void(QObject* sender, int part, TThumbStep step)>;

// Where a key step takes a thumb at now, kept within lowest..highest (lowest when they cross).
int64_t SteppedThumbValue(TThumbStep step, int64_t now, int64_t small, int64_t large, int64_t lowest,
                          int64_t highest);
// The text a thumb's value is read as (a time, say); part as above.
using TThumbTextEvent = std::function<QString(QObject* sender, int part, int value)>;

// One pixel column of a song's waveform: the lowest and highest sample under it, -1 .. 1.
struct TWaveColumn {
    float Min = 0;
    float Max = 0;
};

class TQelSectionTrackBar : public TQelControl {
    Q_OBJECT
public:
    // Parts of the bar, as hit testing and dragging name them.
    enum Part : int { kNone = 0, kStartThumb = 1, kEndThumb = 2, kPlayThumb = 3, kTrack = 5 };

    explicit TQelSectionTrackBar(QWidget* parent = nullptr);

    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int StartPos() const { return startPos_; }
    void SetStartPos(int value);
    int EndPos() const { return endPos_; }
    // Not range-checked: an end beyond Max is kept and drawn at the right end.
    void SetEndPos(int value);
    int Pos() const { return pos_; }
    void SetPos(int value);
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int value);
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int value);
    bool StartPosVisibled() const { return startPosVisibled_; }
    void SetStartPosVisibled(bool value);
    bool EndPosVisibled() const { return endPosVisibled_; }
    void SetEndPosVisibled(bool value);

    // For following the player and the owner's own edits: no events. The play thumb does not move
    // while the user drags it.
    void SetPosNoEvent(int value);
    void SetStartPosNoEvent(int value);
    void SetEndPosNoEvent(int value);

    // x of a thumb centre for a value, and the value under an x.
    int ValueToPixel(int value) const;
    int PixelToValue(int x) const;
    // The part at a point (Part values); thumbs are hit only on their non-transparent pixels.
    int HitTest(int x, int y) const;

    int ThumbInset() const { return thumbInset_; }
    int HotPart() const { return hotPart_; }
    int DragPart() const { return dragPart_; }
    QRect TrackRect() const { return trackRect_; }
    QRect SelectedRect() const { return selectedRect_; }
    QRect StartThumbRect() const { return startRect_; }
    QRect EndThumbRect() const { return endRect_; }
    QRect PlayThumbRect() const { return playRect_; }

    const QImage& BackImage() const { return backImage_; }
    const QImage& SelectedImage() const { return selectedImage_; }
    const QImage& ThumbnailBottomImage() const { return bottomImage_; }
    const QImage& ThumbnailTopImage() const { return topImage_; }
    // Sets the four images as a skin would (null images are absent) and lays everything out.
    void SetImages(const QImage& back, const QImage& selected, const QImage& bottom, const QImage& top);

    // The song's waveform behind the track, one column per track pixel from the left; only the first
    // filled columns are known yet. Drawn only when the skin gives the wave colours.
    void SetWave(std::vector<TWaveColumn> columns, int filled);
    void ClearWave() { SetWave({}, 0); }
    // Columns the waveform is drawn at (the track's width).
    int WaveWidth() const { return std::max(0, TrackSpan()); }
    int WaveFilled() const { return waveFilled_; }
    const std::vector<TWaveColumn>& Wave() const { return wave_; }
    bool HasWaveColors() const { return waveColors_; }
    // As a skin sets them; without them no waveform is drawn.
    void SetWaveColors(QRgb wave, QRgb selected);
    void ClearWaveColors();
    QRgb WaveColor() const { return waveColor_; }
    QRgb WaveSelectedColor() const { return waveSelectedColor_; }
    // The band the waveform is drawn in (empty when there is no track).
    QRect WaveRect() const;
    // Whether the stretch between the cut thumbs is shown as the marked section (the selected
    // track and waveform). Off while the owner has no section there (a void one): the thumbs only.
    bool SectionShown() const { return sectionShown_; }
    void SetSectionShown(bool value);

    void Paint(QPainter& g) override;

    // Keyboard: one thumb at a time has the focus; Tab goes from the start thumb to the end thumb
    // to the play thumb before it leaves the bar (Shift+Tab back).
    int FocusedThumb() const { return focusedThumb_; }
    void SetFocusedThumb(int part);
    // The thumbs the keyboard reaches, in Tab order.
    std::vector<int> FocusThumbs() const;
    QRect FocusMarkRect() const override;
    // Moves a thumb as its keys do: through OnThumbKey when set, else by 1 or a tenth of the range
    // (or to an end), a section thumb never past the other one.
    void StepThumb(int part, TThumbStep step);
    // The value of a part, and how it reads (OnThumbText, or the number).
    int ThumbValue(int part) const;
    QString ThumbText(int part) const;

    TNotifyEvent OnPosChanged;
    TNotifyEvent OnStartChanged;
    TNotifyEvent OnEndChanged;
    TNotifyEvent OnPosChanging;
    TNotifyEvent OnStartChanging;
    TNotifyEvent OnEndChanging;
    TPosSwapEvent OnSwapEvent;
    // When set, a thumb key is the owner's to carry out (it knows what a tenth of a second is).
    TThumbKeyEvent OnThumbKey;
    TThumbTextEvent OnThumbText;
    // After the bar's own events, for what follows a thumb as it moves (a close look at its point).
    TThumbTrackEvent OnThumbTrack;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Tells assistive technology that a thumb's value changed, or that it took the focus.
    void AnnounceValue(int part);
    void AnnounceFocus();
    void LayoutAll();
    void LayoutTrack();
    void LayoutSelected();
    QRect ThumbRect(const QImage& image, int value) const;
    void LayoutStart() { startRect_ = ThumbRect(bottomImage_, startPos_); }
    void LayoutEnd() { endRect_ = ThumbRect(bottomImage_, endPos_); }
    void LayoutPlay() { playRect_ = ThumbRect(topImage_, pos_); }
    void ClampSection();
    void SetHotPart(int part);
    void PaintThumb(QPainter& g, const QImage& image, const QRect& r, int part) const;
    int TrackSpan() const;

    int min_ = 0;
    int max_ = 100;
    int startPos_ = 0;
    int endPos_ = 100;
    int pos_ = 0;
    int leftMargin_ = 8;
    int rightMargin_ = 8;
    bool startPosVisibled_ = true;
    bool endPosVisibled_ = true;
    bool sectionShown_ = true;

    QImage backImage_;
    QImage selectedImage_;
    QImage bottomImage_;
    QImage topImage_;
    int thumbInset_ = 0;
    QRect trackRect_;
    QRect selectedRect_;
    QRect startRect_;
    QRect endRect_;
    QRect playRect_;

    std::vector<TWaveColumn> wave_;
    int waveFilled_ = 0;
    bool waveColors_ = false;
    QRgb waveColor_ = 0;
    QRgb waveSelectedColor_ = 0;

    int hotPart_ = kNone;
    int dragPart_ = kNone;
    int focusedThumb_ = kStartThumb;
    QPoint downPoint_;
    int downPos_ = 0;
    int downStart_ = 0;
    int downEnd_ = 0;
};
