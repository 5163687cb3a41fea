/*
 * Keeps a list of named images, sorted ignoring letter case, and draws them scaled to one common
 * size. Its pictures are either skin-manager images or copies the list owns. Each entry's image
 * pointer aims either at a skin-manager image or at that entry's own owned copy, so whenever
 * entries move the owned pointers must be aimed again. Find, SetImage and Draw locate entries
 * through the binary search in IndexOf. SkinChanged replaces the size and the pictures from the
 * skin item and drops owned copies.
 */
#include "skin/uQelImage.h"

#include <QPainter>
#include <algorithm>

#include "skin/uQelGraphic.h"
#include "skin/uQelMessages.h"
#include "skin/uQelSkins.h"

namespace {
// Both names are lowercased, so "Save" and "save" are equal and neither sorts before the other.
bool NameLess(const QString& a, const QString& b) {
    return a.toLower().compare(b.toLower(), Qt::CaseInsensitive) < 0;
}
} // namespace

TQelImageList::TQelImageList(QObject* parent) : QObject(parent), TQelSkinned(this) {}

QStringList TQelImageList::Images() const {
    QStringList names;
    for (const Entry& e : entries_)
        names << e.name;
    return names;
}

void TQelImageList::SetImages(const QStringList& names) {
    entries_.clear();
    for (const QString& n : names)
        entries_.push_back({n, nullptr, {}});
    // The stable sort keeps duplicates in their given order; IndexOf then finds the first of them.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
}

void TQelImageList::SetImageSize(int width, int height) {
    imageWidth_ = width;
    imageHeight_ = height;
}

int TQelImageList::IndexOf(const QString& name) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                                     [](const Entry& e, const QString& n) { return NameLess(e.name, n); });
    // lower_bound stops at the first entry not less than name; it matches only if name is not less
    // than that entry either.
    if (it == entries_.end() || NameLess(name, it->name)) return -1;
    return static_cast<int>(it - entries_.begin());
}

const QImage* TQelImageList::Find(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : entries_[static_cast<size_t>(i)].image;
}

void TQelImageList::SetImage(const QString& name, const QImage& image) {
    int i = IndexOf(name);
    if (i < 0) {
        // A new name rebuilds the list: SetImages clears and re-sorts, then the pictures of the
        // old entries are carried over by name.
        QStringList names = Images();
        names << name;
        // Keep the pictures already set across the re-sort.
        std::vector<Entry> old;
        old.swap(entries_);
        SetImages(names);
        for (Entry& e : old) {
            const int k = IndexOf(e.name);
            if (k >= 0 && !e.owned.isNull()) entries_[static_cast<size_t>(k)].owned = e.owned;
            // Skin pictures keep their pointer; an owned picture gets its copy and a null pointer,
            // which the next loop aims at the entry's new owned copy, because the old address
            // moved with the swap.
            if (k >= 0) entries_[static_cast<size_t>(k)].image = e.owned.isNull() ? e.image : nullptr;
        }
        for (Entry& e : entries_)
            if (!e.owned.isNull()) e.image = &e.owned;
        i = IndexOf(name);
    }
    Entry& e = entries_[static_cast<size_t>(i)];
    e.owned = image;
    // An empty image clears the entry's picture rather than pointing at a null image.
    e.image = e.owned.isNull() ? nullptr : &e.owned;
}

void TQelImageList::Draw(QPainter& g, const QString& name, int x, int y) const {
    const QImage* image = Find(name);
    if (!image || image->isNull()) return;
    // The separator equals the image's width and height, so Slices stretches the whole image as
    // one piece into ImageWidth x ImageHeight.
    DrawImageSliced(g, *image, 0, 0, image->width(), image->height(), image->width(), image->height(), x, y,
                    imageWidth_, imageHeight_);
}

std::unique_ptr<TSkinItem> TQelImageList::FindSkinItem(TSkinManager& manager) {
    return manager.FindCommonItem(objectName());
}

void TQelImageList::SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) {
    // A full reload first drops every picture, owned copies included.
    if (reload)
        for (Entry& e : entries_) {
            e.image = nullptr;
            e.owned = QImage();
        }
    // Without a skin item the list keeps its size and, unless reloaded, its pictures.
    if (!item) return;
    int value = 0;
    if (item->ReadInteger(QStringLiteral("Width"), value)) imageWidth_ = value;
    if (item->ReadInteger(QStringLiteral("Height"), value)) imageHeight_ = value;
    TNameValueList files;
    item->ReadList(QStringLiteral("Image"), QStringLiteral("Name"), files, QStringLiteral("File"));
    // Each entry takes the file listed for its name in the Image children; names with no file lose
    // their picture. keepColours true asks the manager for the untinted image.
    for (Entry& e : entries_) {
        const QString file = NameValue(files, e.name);
        e.owned = QImage();
        e.image = file.isEmpty() ? nullptr : manager->GetImage(file, true);
    }
}

void TQelImageList::SkinSchema(TSkinSchemaInfo& info) {
    info.CommonName = QStringLiteral("Images");
    info.Attributes << QStringLiteral("Width") << QStringLiteral("Height");
}

bool TQelImageList::event(QEvent* e) {
    return SkinEvent(e) || QObject::event(e);
}
