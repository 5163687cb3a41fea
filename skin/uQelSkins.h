#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QMargins>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtGui/qrgb.h>
#include <map>
#include <memory>
#include <mutex>
#include <pugixml.hpp>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "skin/ColorRef.h"

class QIODevice;
class TZipFile;

// Warnings about skin documents (attributes that do not read); on by default.
Q_DECLARE_LOGGING_CATEGORY(lcSkin)
class TSkinManager;

// The files of a package besides its images.
inline const QString kSkinDefinitionName = QStringLiteral("SkinResDef.xml");
inline const QString kSkinPreviewName = QStringLiteral("Preview.jpg");

// A skin package that cannot be loaded: a damaged or unreadable member, a definition that is not
// well-formed XML or is too big. The text (UTF-8) names the package and the member for the user.
class ESkinError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most a package's "SkinResDef.xml" may hold; bigger ones are refused before parsing.
inline constexpr qint64 kMaxSkinDocumentBytes = 2 * 1024 * 1024;

// One attribute of a package's root element.
struct TKeyValue {
    QByteArray Name;
    QString Value;
};

// Images a package decoded: list name with image.
using TSkinImageList = std::vector<std::pair<QString, QImage>>;

// Decodes a skin image; a null image when it does not decode, is empty, or claims a size no skin
// needs (the claim is checked before any pixel memory is allocated).
QImage DecodeSkinImage(const QByteArray& bytes);

// A skin package: a zip archive or a folder holding "SkinResDef.xml", "Preview.jpg" and images.
class TSkin {
public:
    // Copies the attributes of the parsed header's root element.
    explicit TSkin(const pugi::xml_document& header);
    virtual ~TSkin() = default;
    TSkin(const TSkin&) = delete;
    TSkin& operator=(const TSkin&) = delete;

    // Loads "SkinResDef.xml" into xml, replacing its content; leaves it unchanged when the package
    // has none. A document that is too big or not well-formed XML leaves xml empty. Returns whether
    // it parsed; error (when given) then says why, for the user.
    bool LoadDefinition(pugi::xml_document& xml, QString* error = nullptr);
    // Decodes every image of the package into list (images that do not decode, and sub-folders of
    // a folder package, are left out). Throws ESkinError naming the package and the member for a
    // damaged or unreadable one.
    virtual void LoadImages(TSkinImageList& list) = 0;
    // Opens one package file for reading; false when absent.
    virtual bool OpenFile(const QString& name, std::unique_ptr<QIODevice>& stream) = 0;
    // Whether the package's archive or folder still exists.
    virtual bool Exists() const = 0;

    std::vector<TKeyValue> Attributes;
    QString Path;   // archive file name, or folder name ending with "/"
    QImage Preview; // null when absent or undecodable

protected:
    // The package's "SkinResDef.xml" bytes; false (error filled) when absent, unreadable or bigger
    // than kMaxSkinDocumentBytes, which is checked before reading.
    virtual bool ReadDefinition(QByteArray& bytes, QString& error) = 0;
    // The user's text for a member of this package that cannot be used.
    QString MemberErrorText(const QString& member, const QString& why) const;
};

// Whether bytes are a well-formed XML document (undefined entities, external entities in
// attributes and duplicate attributes are not); otherwise the line the parser stopped at.
bool IsWellFormedXml(const QByteArray& bytes, qint64* errorLine = nullptr);

class TZipSkin : public TSkin {
public:
    TZipSkin(const QString& path, const pugi::xml_document& header, const TZipFile& zip);
    void LoadImages(TSkinImageList& list) override;
    bool OpenFile(const QString& name, std::unique_ptr<QIODevice>& stream) override;
    bool Exists() const override;

protected:
    bool ReadDefinition(QByteArray& bytes, QString& error) override;
};

class TFolderSkin : public TSkin {
public:
    // A folder without "Preview.jpg" still makes a skin; Preview stays null.
    TFolderSkin(const QString& path, const pugi::xml_document& header);
    void LoadImages(TSkinImageList& list) override;
    bool OpenFile(const QString& name, std::unique_ptr<QIODevice>& stream) override;
    bool Exists() const override;

protected:
    bool ReadDefinition(QByteArray& bytes, QString& error) override;
};

// Anchor words of ReadAnchors.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// The four numbers of a rectangle attribute in their written order. "Position" means left, top,
// width, height; "Margins" means left, top, right, bottom.
struct TSkinRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    QRect AsBounds() const { return QRect(Left, Top, Right, Bottom); }
    QMargins AsMargins() const { return QMargins(Left, Top, Right, Bottom); }
    bool operator==(const TSkinRect&) const = default;
};

// name=value pairs in order, keys compared ignoring letter case.
using TNameValueList = QList<QPair<QString, QString>>;
// The value of key, or an empty string.
QString NameValue(const TNameValueList& list, const QString& key);

// Skin integers: leading blanks, an optional sign and decimal digits, or hexadecimal digits after
// "$", "x" or "0x"; anything else is 0 (and *ok false).
int SkinStrToInt(const QString& text, bool* ok = nullptr);

// The read-only view of one element of the current skin document. Every read returns whether the
// attribute exists and writes its out value only then. Valid only within the skin-change handling
// that obtained it.
class TSkinItem {
public:
    TSkinItem(TSkinManager* manager, pugi::xml_node element) : manager_(manager), element_(element) {}

    bool ReadString(const QString& name, QString& s) const;
    bool ReadInteger(const QString& name, int& i) const;
    bool ReadBool(const QString& name, bool& b) const;
    // An ARGB colour, tinted while the manager's tint is on.
    bool ReadColor(const QString& name, QRgb& c) const;
    // Four integers; false (r unchanged) when the text is not four integers.
    bool ReadRect(const QString& name, TSkinRect& r) const;
    bool ReadAnchors(const QString& name, TAnchors& a) const;
    // The manager's image of that file name (null when the package has none; the read still
    // reports true). The manager owns the image; keepColours asks for the untinted one.
    bool ReadImage(const QString& name, const QImage*& image, bool keepColours = false) const;
    // Child elements named childName carrying keyAttr and valueAttr become key=value pairs.
    void ReadList(const QString& childName, const QString& keyAttr, TNameValueList& list,
                  const QString& valueAttr) const;

    pugi::xml_node Element() const { return element_; }
    // The element's place in the document ("Normal\frmMain\btnOk"), for messages.
    QString ElementPath() const;

private:
    // Logs an attribute that exists but does not read as the form asked for.
    void Unreadable(const QString& name, const QString& text, const char* form) const;

    TSkinManager* manager_;
    pugi::xml_node element_;
};

// Case-insensitive lookups in the skin document.
pugi::xml_attribute FindAttribute(pugi::xml_node element, const QString& name);
pugi::xml_node FindChild(pugi::xml_node element, const QString& name);

// The one object that knows the skins: the packages added, the selected one's document and images,
// the registered windows it tells about changes (QM_SKINCHANGED, WParam = the manager, LParam = 1
// after a full reload, 0 after a tint-only change).
class TSkinManager : public QObject {
public:
    TSkinManager();
    ~TSkinManager() override;

    // Appends component (once) and, with notifyNow, sends it QM_SKINCHANGED with LParam 1 at once.
    void Register(QObject* component, bool notifyNow);
    void Unregister(QObject* component);
    bool IsRegistered(const QObject* component) const;

    bool AddSkin(const QString& path);
    bool AddFolderSkin(const QString& folder);
    // Damaged archives are refused (false), never thrown.
    bool AddZipSkin(const QString& fileName);
    bool IsSkinLoaded(const QString& path) const;
    int SkinCount() const { return static_cast<int>(skins_.size()); }
    TSkin* Skins(int index) const;
    TSkin* CurrentSkin() const { return skinIndex_ >= 0 ? Skins(skinIndex_) : nullptr; }

    int SkinIndex() const { return skinIndex_; }
    int Mode() const { return mode_; }
    vt::COLORREF Tint() const;
    bool TintEnabled() const;
    bool Changing() const { return changing_; }

    // Selects a skin (an index out of range selects 0), the tree (0 "Normal", 1 "Mini") and the
    // tint; hides the registered top-level windows while switching. A package that cannot be
    // loaded (ESkinError: a damaged member, a definition that does not parse) is reported to the
    // caller before anything changes, so the current skin stays.
    void SelectSkin(int index, int mode, bool forceReload, bool tintEnabled, vt::COLORREF tint);
    void LoadCurrentSkin(bool reload, bool notify);

    // The image of that file name (any letter case), tinted unless keepColours or the tint is off;
    // null when unknown. The manager owns it: valid until the next skin change. Any thread may
    // ask; other threads get their own copies.
    const QImage* GetImage(const QString& name, bool keepColours);

    // The control's element: its own in the mode tree, a same-named one reached through an
    // ancestor's "RedirectTo", or "Common" -> commonName (the class name when empty).
    std::unique_ptr<TSkinItem> FindItem(const QObject* control, const QString& commonName);
    std::unique_ptr<TSkinItem> FindCommonItem(const QString& name);
    // Walks from the root through the "\"-separated names; null when one is missing.
    pugi::xml_node FindNodeByPath(const QString& path) const;

    // Writes a skeleton document of every registered component (QM_SKINSCHEMA). A control whose
    // "Align" property is set and non-zero gets no "Anchors". Returns whether the file was written.
    bool SaveSkinTemplate(const QString& fileName);

    const pugi::xml_document& Document() const { return document_; }

    // Parses only the root's opening tag from the first 2048 bytes of stream.
    static std::unique_ptr<pugi::xml_document> ReadSkinHeader(QIODevice& stream);

    // The component's class name as the skin names it (no namespace).
    static QString ClassName(const QObject* component);

    // Releases the calling thread's image copies (also done when a thread ends).
    void ReleaseThreadImages();
    // How many threads hold image copies.
    int ThreadImageTables() const;

private:
    struct ImageEntry {
        QImage decoded;
        QImage tinted; // null until first asked for
    };
    using ImageTable = std::map<QString, std::unique_ptr<ImageEntry>>;
    struct Registration {
        QPointer<QObject> component;
        const QObject* raw;
        QMetaObject::Connection destroyed;
    };

    struct LoadedPackage {
        pugi::xml_document document;
        ImageTable images;
    };
    // Reads skin's document and images; throws ESkinError.
    static std::unique_ptr<LoadedPackage> LoadPackage(TSkin& skin);
    // Makes loaded (or, when null, an empty package) the current document and images.
    void TakePackage(std::unique_ptr<LoadedPackage> loaded);
    void ApplyCurrentSkin(bool reload, bool notify, std::unique_ptr<LoadedPackage> loaded);
    bool IsMainThread() const;
    void Broadcast(bool reload);
    void ExportComponent(pugi::xml_node parent, pugi::xml_node common, QObject* component);
    const QImage* Answer(ImageEntry& entry, bool keepColours, bool tintEnabled, vt::COLORREF tint);

    std::vector<Registration> registered_;
    std::vector<std::unique_ptr<TSkin>> skins_;
    int skinIndex_ = -1;
    int mode_ = 0;
    vt::COLORREF tint_ = 0;
    bool tintEnabled_ = false;
    pugi::xml_document document_;
    ImageTable images_;
    std::map<std::thread::id, ImageTable> threadImages_;
    mutable std::mutex threadLock_; // guards threadImages_, the tint and every change of images_
    std::vector<QPointer<QWidget>> hiddenWindows_;
    bool changing_ = false;
    Qt::HANDLE mainThread_;
};

// The single manager, created on first use; freed at shutdown (FreeSkinManager or at exit).
TSkinManager* SkinManager();
void FreeSkinManager();
