#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "skin/uQelControls.h"

class QPainter;

// A named image list whose pictures come from the skin: "Common" -> the list's object name gives
// "Width", "Height" and "Image" children (Name -> File).
class TQelImageList : public QObject, public TQelSkinned {
    Q_OBJECT
public:
    explicit TQelImageList(QObject* parent = nullptr);

    // The image names; kept sorted ignoring letter case.
    QStringList Images() const;
    void SetImages(const QStringList& names);

    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    void SetImageSize(int width, int height);

    // The image of a name (any letter case); null when unknown or without picture.
    const QImage* Find(const QString& name) const;
    // Without the skin the list owns its pictures.
    void SetImage(const QString& name, const QImage& image);
    // Draws the named image scaled into ImageWidth x ImageHeight at (x, y); unknown names draw nothing.
    void Draw(QPainter& g, const QString& name, int x, int y) const;

protected:
    bool event(QEvent* e) override;
    std::unique_ptr<TSkinItem> FindSkinItem(TSkinManager& manager) override;
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;

private:
    struct Entry {
        QString name;
        const QImage* image = nullptr; // the skin manager's, or owned
        QImage owned;
    };
    int IndexOf(const QString& name) const;

    std::vector<Entry> entries_;
    int imageWidth_ = 16;
    int imageHeight_ = 16;
};
