/*
 * Finds, checks and loads skin packages, either zip archives or folders, and serves their XML
 * elements and decoded images to registered controls. AddSkin admits a package after checking only
 * its header. SelectSkin reads the chosen package's definition and images into a LoadedPackage
 * before swapping it in, so a failed load leaves the current skin in place. Images are stored
 * under lowercase names: the main thread reads images_ directly, while other threads get deep
 * copies in per-thread tables that are dropped when the thread ends. Controls find their element
 * through FindItem, read attributes through TSkinItem, and learn of changes through Broadcast.
 */
#include "skin/uQelSkins.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "skin/uQelGraphic.h"
#include "skin/uQelMessages.h"
#include "skin/uQelZip.h"

#include "platform/DebugLog.h"

Q_LOGGING_CATEGORY(lcSkin, "vorntone.skin")

namespace {

const QString& kDefinitionName = kSkinDefinitionName;
const QString& kPreviewName = kSkinPreviewName;

// Skins never need pictures beyond this edge; bigger claims are refused before decoding.
constexpr int kMaxImageEdge = 8192;
// Passed to QImageReader::setAllocationLimit, which counts in megabytes.
constexpr int kMaxImageMegabytes = 128;
// A "RedirectTo" or lookup path deeper than this leads nowhere.
constexpr int kMaxPathDepth = 64;

void DebugLine(const QString& line) {
    platform::DebugOutput(line);
}

// Case-insensitive compare of a UTF-8 C string with a QString: ASCII is compared byte by byte with
// tolower, and the first non-ASCII character on either side hands the whole comparison to QString.
// "SKIN" equals "skin"; "skins" against "skin" fails where b ends before a.
bool SameName(const char* a, const QString& b) {
    const char16_t* bp = reinterpret_cast<const char16_t*>(b.utf16());
    const qsizetype n = b.size();
    qsizetype i = 0;
    for (;; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const char16_t cb = i < n ? bp[i] : 0;
        if (ca >= 0x80 || cb >= 0x80) return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
        if (ca == 0 || i == n) return ca == 0 && i == n;
        if (std::tolower(ca) != std::tolower(static_cast<unsigned char>(cb))) return false;
    }
}

QString AttrText(pugi::xml_attribute a) {
    return QString::fromUtf8(a.value());
}

// Mode 1 is Mini; every other value, 0 included, is Normal.
QString ModeName(int mode) {
    return mode == 1 ? QStringLiteral("Mini") : QStringLiteral("Normal");
}

// What the user is told about a package that cannot be loaded.
const char* const kDamagedMemberText =
    QT_TRANSLATE_NOOP("TSkinManager", "皮肤包“%1”中的文件“%2”已损坏，无法加载这个皮肤。");
const char* const kUnreadableMemberText =
    QT_TRANSLATE_NOOP("TSkinManager", "无法读取皮肤包“%1”中的文件“%2”，无法加载这个皮肤。");
const char* const kUnreadablePackageText =
    QT_TRANSLATE_NOOP("TSkinManager", "无法读取皮肤包“%1”，无法加载这个皮肤。");
const char* const kMissingMemberText =
    QT_TRANSLATE_NOOP("TSkinManager", "皮肤包“%1”中没有文件“%2”，无法加载这个皮肤。");
const char* const kHugeMemberText =
    QT_TRANSLATE_NOOP("TSkinManager", "皮肤包“%1”中的文件“%2”超过 %3 MB，无法加载这个皮肤。");
const char* const kMalformedMemberText =
    QT_TRANSLATE_NOOP("TSkinManager", "皮肤包“%1”中的文件“%2”第 %3 行不是正确的 XML，无法加载这个皮肤。");

// Trailing slashes are dropped (a lone "/" is kept), then separators are made native for the
// message text.
QString PackageName(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QDir::toNativeSeparators(p);
}

bool ParseDocument(pugi::xml_document& xml, const QByteArray& bytes, qint64& errorLine) {
    // Emptied first, and again on failure, so a failed parse never leaves a half-filled tree.
    xml.reset();
    // pugixml leaves undefined entities as text and does not look for duplicate attributes, so a
    // strict reader decides first whether the document is XML at all.
    if (!IsWellFormedXml(bytes, &errorLine)) return false;
    // Default parsing skips any DOCTYPE and expands only the predefined and numeric entities, so
    // no external or recursive entity is ever resolved.
    const pugi::xml_parse_result result = xml.load_buffer(
        bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        xml.reset();
        errorLine =
            1 + std::count(bytes.constData(), bytes.constData() + qMax<ptrdiff_t>(0, result.offset), '\n');
        DebugLine(
            QStringLiteral("Skin document does not parse: %1").arg(QString::fromUtf8(result.description())));
        return false;
    }
    return true;
}

// Splits like a string list's text: "," and line breaks end parts, a final separator adds none.
QStringList SplitRectParts(QString text) {
    text.replace(QLatin1Char(','), QLatin1Char('\n'));
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // "1,2,3,4" gives four parts, "1,2,3,4," also four, "1,,2" gives "1", "" and "2"; a "\r\n"
    // pair ends a single part.
    while (i < n) {
        qsizetype j = i;
        while (j < n && text[j] != QLatin1Char('\n') && text[j] != QLatin1Char('\r'))
            ++j;
        parts << text.mid(i, j - i);
        if (j < n && text[j] == QLatin1Char('\r')) ++j;
        if (j < n && text[j] == QLatin1Char('\n')) ++j;
        i = j;
    }
    return parts;
}

// Other threads' image copies go when those threads end, not only at the next reload.
std::mutex gLiveLock;
// Every constructed manager, guarded by gLiveLock, so an ending thread can reach them all.
std::vector<TSkinManager*> gLiveManagers;

// One per thread; GetImage arms it off the main thread, and at thread exit it removes that
// thread's table from every live manager, taking gLiveLock first and then each manager's
// threadLock_.
struct ThreadImagesReleaser {
    bool armed = false;
    ~ThreadImagesReleaser() {
        if (!armed) return;
        std::lock_guard<std::mutex> lock(gLiveLock);
        for (TSkinManager* m : gLiveManagers)
            m->ReleaseThreadImages();
    }
};
thread_local ThreadImagesReleaser tReleaser;

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

QImage DecodeSkinImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kMaxImageMegabytes);
    // The size claimed by the header is checked before any pixel is decoded; the decoded image is
    // checked again, and an empty or oversized result comes back as a null image.
    const QSize claimed = reader.size();
    if (claimed.isValid() && (claimed.width() > kMaxImageEdge || claimed.height() > kMaxImageEdge)) return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() == 0 || image.height() == 0 || image.width() > kMaxImageEdge ||
        image.height() > kMaxImageEdge)
        return {};
    return image;
}

// Linear and case-insensitive: the first matching key wins, an unknown key gives an empty string.
QString NameValue(const TNameValueList& list, const QString& key) {
    for (const auto& kv : list)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) return kv.second;
    return {};
}

int SkinStrToInt(const QString& text, bool* ok) {
    // ok stays false on every early return, and each of those returns 0.
    if (ok) *ok = false;
    const QByteArray s = text.toUtf8();
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Only leading spaces are skipped; a trailing space is a non-digit and fails the whole text.
    while (i < n && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    // Hexadecimal is marked by "$", a bare "x" or "0x" after the sign: "$FF", "xFF" and "0xff" all
    // give 255.
    if (i < n && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i < n && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text, or one with only a sign or prefix, gives 0 with ok false.
    if (i == n) return 0;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * base + digit;
        // Hexadecimal takes any 32-bit pattern (ARGB colours); decimal must fit a signed integer.
        const uint64_t limit = base == 16 ? 0xFFFFFFFFULL : (negative ? 0x80000000ULL : 0x7FFFFFFFULL);
        if (value > limit) return 0;
    }
    const auto bits = static_cast<uint32_t>(value);
    if (ok) *ok = true;
    // Negation works on the 32-bit pattern: "-2147483648" gives the smallest int, and "$FFFFFFFF"
    // wraps to -1.
    return negative ? static_cast<int>(0U - bits) : static_cast<int>(bits);
}

pugi::xml_attribute FindAttribute(pugi::xml_node element, const QString& name) {
    for (pugi::xml_attribute a : element.attributes())
        if (SameName(a.name(), name)) return a;
    return {};
}

pugi::xml_node FindChild(pugi::xml_node element, const QString& name) {
    for (pugi::xml_node c : element.children())
        if (c.type() == pugi::node_element && SameName(c.name(), name)) return c;
    return {};
}

bool IsWellFormedXml(const QByteArray& bytes, qint64* errorLine) {
    QXmlStreamReader reader(bytes);
    bool root = false;
    // The whole document is read; one without any element is refused even when the reader reports
    // no error.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) root = true;
    }
    if (!reader.hasError() && root) return true;
    // The reported line is at least 1.
    if (errorLine) *errorLine = qMax<qint64>(1, reader.lineNumber());
    DebugLine(QStringLiteral("Skin document is not well-formed XML (line %1): %2")
                  .arg(reader.lineNumber())
                  .arg(reader.errorString()));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Skin sources

bool TSkin::LoadDefinition(pugi::xml_document& xml, QString* error) {
    QByteArray bytes;
    QString why;
    if (!ReadDefinition(bytes, why)) {
        if (error) *error = why;
        return false;
    }
    qint64 line = 0;
    // A parse failure becomes the malformed-member text with the line ParseDocument found.
    if (ParseDocument(xml, bytes, line)) return true;
    if (error)
        *error = QCoreApplication::translate("TSkinManager", kMalformedMemberText)
                     .arg(PackageName(Path), kDefinitionName)
                     .arg(line);
    return false;
}

QString TSkin::MemberErrorText(const QString& member, const QString& why) const {
    return why.arg(PackageName(Path), member);
}

TSkin::TSkin(const pugi::xml_document& header) {
    // Keeps the header root's attributes as raw name and text pairs.
    for (pugi::xml_attribute a : header.document_element().attributes())
        Attributes.push_back({QByteArray(a.name()), AttrText(a)});
}

TZipSkin::TZipSkin(const QString& path, const pugi::xml_document& header, const TZipFile& zip)
    : TSkin(header) {
    Path = path;
    const int index = zip.IndexOf(kPreviewName);
    // No preview member leaves Preview null.
    if (index < 0) return;
    try {
        Preview = DecodeSkinImage(zip.Extract(index));
    } catch (const std::exception&) {
        // A damaged preview is no reason to refuse the skin.
    }
}

bool TZipSkin::ReadDefinition(QByteArray& bytes, QString& error) {
    TZipFile zip;
    try {
        zip.LoadFromFile(Path);
    } catch (const std::exception&) {
        // An archive that cannot be opened at all gives the unreadable-package text rather than a
        // member error.
        error = QCoreApplication::translate("TSkinManager", kUnreadablePackageText).arg(PackageName(Path));
        return false;
    }
    const int index = zip.IndexOf(kDefinitionName);
    if (index < 0) {
        error =
            MemberErrorText(kDefinitionName, QCoreApplication::translate("TSkinManager", kMissingMemberText));
        return false;
    }
    // The size recorded in the archive is checked before extracting, so an oversized definition is
    // never inflated.
    if (zip.Files[static_cast<size_t>(index)].UncompressedSize > kMaxSkinDocumentBytes) {
        error = MemberErrorText(kDefinitionName, QCoreApplication::translate("TSkinManager", kHugeMemberText))
                    .arg(kMaxSkinDocumentBytes / (1024 * 1024));
        return false;
    }
    try {
        bytes = zip.Extract(index);
    } catch (const std::exception&) {
        error =
            MemberErrorText(kDefinitionName, QCoreApplication::translate("TSkinManager", kDamagedMemberText));
        return false;
    }
    return true;
}

void TZipSkin::LoadImages(TSkinImageList& list) {
    TZipFile zip;
    try {
        zip.LoadFromFile(Path);
    } catch (const std::exception&) {
        throw ESkinError(QCoreApplication::translate("TSkinManager", kUnreadablePackageText)
                             .arg(PackageName(Path))
                             .toStdString());
    }
    // Every member except the definition and the preview is tried as an image; members that do not
    // decode are left out without error.
    for (int i = 0; i < zip.Count(); ++i) {
        const QString name = zip.NameText(i);
        if (name.compare(kDefinitionName, Qt::CaseInsensitive) == 0 ||
            name.compare(kPreviewName, Qt::CaseInsensitive) == 0)
            continue;
        QByteArray bytes;
        try {
            bytes = zip.Extract(i);
        } catch (const EZipUnsupported&) {
            continue; // cannot be decoded, like any other file that is not an image
        } catch (const EZipError&) {
            // Any other archive error aborts the whole load with the damaged-member text.
            throw ESkinError(
                MemberErrorText(name, QCoreApplication::translate("TSkinManager", kDamagedMemberText))
                    .toStdString());
        }
        QImage image = DecodeSkinImage(bytes);
        if (!image.isNull()) list.emplace_back(name.toLower(), std::move(image));
    }
}

bool TZipSkin::OpenFile(const QString& name, std::unique_ptr<QIODevice>& stream) {
    TZipFile zip;
    zip.LoadFromFile(Path);
    std::unique_ptr<QBuffer> buffer;
    // A member the archive does not hold returns false and leaves stream as it was.
    if (!zip.ExtractStream(name, buffer)) return false;
    stream = std::move(buffer);
    return true;
}

bool TZipSkin::Exists() const {
    const QFileInfo info(Path);
    // Exists only as a file, not as a directory.
    return info.exists() && !info.isDir();
}

TFolderSkin::TFolderSkin(const QString& path, const pugi::xml_document& header) : TSkin(header) {
    Path = path;
    // Path ends with "/" (added by AddFolderSkin), so concatenation names a file inside the
    // folder; a missing or undecodable preview leaves Preview null.
    QFile file(Path + kPreviewName);
    if (file.open(QIODevice::ReadOnly)) Preview = DecodeSkinImage(file.readAll());
}

bool TFolderSkin::ReadDefinition(QByteArray& bytes, QString& error) {
    QFile file(Path + kDefinitionName);
    if (!QFileInfo(file.fileName()).isFile()) {
        error =
            MemberErrorText(kDefinitionName, QCoreApplication::translate("TSkinManager", kMissingMemberText));
        return false;
    }
    // The size is checked before opening, and the read below takes at most one byte past the
    // limit, so a file that grew in between is still refused.
    if (QFileInfo(file.fileName()).size() > kMaxSkinDocumentBytes) {
        error = MemberErrorText(kDefinitionName, QCoreApplication::translate("TSkinManager", kHugeMemberText))
                    .arg(kMaxSkinDocumentBytes / (1024 * 1024));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = MemberErrorText(kDefinitionName,
                                QCoreApplication::translate("TSkinManager", kUnreadableMemberText));
        return false;
    }
    bytes = file.read(kMaxSkinDocumentBytes + 1);
    if (bytes.size() > kMaxSkinDocumentBytes) {
        error = MemberErrorText(kDefinitionName, QCoreApplication::translate("TSkinManager", kHugeMemberText))
                    .arg(kMaxSkinDocumentBytes / (1024 * 1024));
        return false;
    }
    return true;
}

void TFolderSkin::LoadImages(TSkinImageList& list) {
    // Only the folder's own entries are listed, not the contents of subfolders; hidden and system
    // files are included.
    QDirIterator it(Path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (name.compare(kDefinitionName, Qt::CaseInsensitive) == 0 ||
            name.compare(kPreviewName, Qt::CaseInsensitive) == 0)
            continue;
        // Folders of the package's own (sources, notes) are no images, and not an error either;
        // nor are pipes and devices, which would block or never end.
        if (!info.isFile()) continue;
        // A file that cannot be opened aborts the load, unlike one that does not decode.
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            throw ESkinError(
                MemberErrorText(name, QCoreApplication::translate("TSkinManager", kUnreadableMemberText))
                    .toStdString());
        QImage image = DecodeSkinImage(file.readAll());
        // Names keep their letter case here; LoadPackage lowercases them.
        if (!image.isNull()) list.emplace_back(name, std::move(image));
    }
}

bool TFolderSkin::OpenFile(const QString& name, std::unique_ptr<QIODevice>& stream) {
    auto file = std::make_unique<QFile>(Path + name);
    if (!QFileInfo(file->fileName()).isFile() || !file->open(QIODevice::ReadOnly)) return false;
    stream = std::move(file);
    return true;
}

bool TFolderSkin::Exists() const {
    return QFileInfo(Path).isDir();
}

// ---------------------------------------------------------------------------------------------
// Skin items

bool TSkinItem::ReadString(const QString& name, QString& s) const {
    const pugi::xml_attribute a = FindAttribute(element_, name);
    if (!a) return false;
    s = AttrText(a);
    return true;
}

QString TSkinItem::ElementPath() const {
    QStringList names;
    // Walks up while the parent is an element, so the document's root is left out: an element
    // three levels below the root gives Normal\MainForm\OK.
    for (pugi::xml_node n = element_;
         n && n.type() == pugi::node_element && n.parent() && n.parent().type() == pugi::node_element;
         n = n.parent())
        names.prepend(QString::fromUtf8(n.name()));
    return names.join(QLatin1Char('\\'));
}

void TSkinItem::Unreadable(const QString& name, const QString& text, const char* form) const {
    qCWarning(lcSkin).noquote() << QStringLiteral("Skin attribute %1\\%2 is not %3: \"%4\"")
                                       .arg(ElementPath(), name, QLatin1String(form), text.left(80));
}

bool TSkinItem::ReadInteger(const QString& name, int& i) const {
    QString s;
    if (!ReadString(name, s)) return false;
    bool ok = false;
    i = SkinStrToInt(s, &ok);
    // Returns true whenever the attribute exists: unreadable text logs a warning and leaves i as
    // 0.
    if (!ok) Unreadable(name, s, "an integer");
    return true;
}

bool TSkinItem::ReadBool(const QString& name, bool& b) const {
    int i = 0;
    if (!ReadInteger(name, i)) return false;
    // Any non-zero integer is true; unreadable text reads as false.
    b = i != 0;
    return true;
}

bool TSkinItem::ReadColor(const QString& name, QRgb& c) const {
    int i = 0;
    if (!ReadInteger(name, i)) return false;
    // The integer's bits become the ARGB value directly, so "$FF0000FF" is opaque blue; with
    // tinting enabled on the manager the colour is tinted at midPoint 0.5.
    c = static_cast<QRgb>(i);
    if (manager_ && manager_->TintEnabled()) c = TintColor(c, manager_->Tint(), 0.5);
    return true;
}

bool TSkinItem::ReadRect(const QString& name, TSkinRect& r) const {
    QString s;
    if (!ReadString(name, s)) return false;
    const QStringList parts = SplitRectParts(s);
    int v[4] = {};
    // Exactly four parts are needed, each trimmed, and the loop stops at the first bad one; "0, 0,
    // 10, 20" gives (0, 0, 10, 20).
    bool ok = parts.size() == 4;
    for (int k = 0; ok && k < 4; ++k)
        v[k] = SkinStrToInt(parts[k].trimmed(), &ok);
    if (!ok) {
        Unreadable(name, s, "four integers");
        return false;
    }
    r = {v[0], v[1], v[2], v[3]};
    return true;
}

bool TSkinItem::ReadAnchors(const QString& name, TAnchors& a) const {
    QString s;
    if (!ReadString(name, s)) return false;
    const QString text = s;
    s = s.toLower();
    a = 0;
    // Words are found as substrings of the lowercased text, so "Left,Top" and "lefttop" both give
    // akLeft | akTop.
    if (s.contains(QLatin1String("left"))) a |= akLeft;
    if (s.contains(QLatin1String("top"))) a |= akTop;
    if (s.contains(QLatin1String("right"))) a |= akRight;
    if (s.contains(QLatin1String("bottom"))) a |= akBottom;
    // Text with none of the words gives no anchors and a warning, except blank text, which
    // silently gives 0.
    if (a == 0 && !s.trimmed().isEmpty()) Unreadable(name, text, "anchor words");
    return true;
}

bool TSkinItem::ReadImage(const QString& name, const QImage*& image, bool keepColours) const {
    QString s;
    if (!ReadString(name, s)) return false;
    // True for any present attribute; image is null without a manager or when the manager has no
    // image of that name.
    image = manager_ ? manager_->GetImage(s, keepColours) : nullptr;
    return true;
}

void TSkinItem::ReadList(const QString& childName, const QString& keyAttr, TNameValueList& list,
                         const QString& valueAttr) const {
    list.clear();
    for (pugi::xml_node c : element_.children()) {
        if (c.type() != pugi::node_element || !SameName(c.name(), childName)) continue;
        const pugi::xml_attribute k = FindAttribute(c, keyAttr);
        const pugi::xml_attribute v = FindAttribute(c, valueAttr);
        // Children missing either attribute are skipped.
        if (!k || !v) continue;
        const QString key = AttrText(k), value = AttrText(v);
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& kv) {
            return kv.first.compare(key, Qt::CaseInsensitive) == 0;
        });
        // Later children override earlier ones with the same key in any letter case, and an empty
        // value removes the key: Name a with File x.png followed by Name A with an empty File
        // leaves no entry for a.
        if (value.isEmpty()) {
            if (it != list.end()) list.erase(it);
        } else if (it != list.end()) {
            it->second = value;
        } else {
            list.append({key, value});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Skin manager

TSkinManager::TSkinManager() : mainThread_(QThread::currentThreadId()) {
    // Being listed in gLiveManagers lets ending threads release this manager's per-thread tables.
    std::lock_guard<std::mutex> lock(gLiveLock);
    gLiveManagers.push_back(this);
}

TSkinManager::~TSkinManager() {
    {
        std::lock_guard<std::mutex> lock(gLiveLock);
        gLiveManagers.erase(std::remove(gLiveManagers.begin(), gLiveManagers.end(), this),
                            gLiveManagers.end());
    }
    // Each component's destroyed connection is cut, so none can call Unregister on this manager
    // after it is gone.
    for (Registration& r : registered_)
        QObject::disconnect(r.destroyed);
}

bool TSkinManager::IsMainThread() const {
    // With an application object the main thread is the application's thread; otherwise it is the
    // thread that built the manager.
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return QThread::currentThreadId() == mainThread_;
}

void TSkinManager::Register(QObject* component, bool notifyNow) {
    if (!component || IsRegistered(component)) return;
    Registration r;
    r.component = component;
    // raw keeps the address for lookups: Unregister and IsRegistered compare it, not the QPointer.
    r.raw = component;
    r.destroyed = connect(component, &QObject::destroyed, this, [this, component] { Unregister(component); });
    registered_.push_back(std::move(r));
    // notifyNow sends a full-reload QM_SKINCHANGED right away, so the component reads the current
    // skin.
    if (notifyNow) SendSkinChanged(component, this, true);
}

void TSkinManager::Unregister(QObject* component) {
    const auto it = std::find_if(registered_.begin(), registered_.end(),
                                 [component](const Registration& r) { return r.raw == component; });
    if (it == registered_.end()) return;
    QObject::disconnect(it->destroyed);
    registered_.erase(it);
}

bool TSkinManager::IsRegistered(const QObject* component) const {
    return std::any_of(registered_.begin(), registered_.end(),
                       [component](const Registration& r) { return r.raw == component; });
}

bool TSkinManager::AddSkin(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return false;
    // A directory becomes a folder skin; anything else is tried as a zip archive.
    return info.isDir() ? AddFolderSkin(path) : AddZipSkin(path);
}

bool TSkinManager::AddFolderSkin(const QString& folder) {
    QString path = folder;
    // Paths are stored with a trailing "/", so "skins/blue" and "skins/blue/" are the same
    // package.
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    if (!QFileInfo(path).isDir() || IsSkinLoaded(path)) return false;
    QFile file(path + kDefinitionName);
    // Unbuffered, so that adding the package really reads no more than the header's 2048 bytes.
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    std::unique_ptr<pugi::xml_document> header = ReadSkinHeader(file);
    if (!header) return false;
    skins_.push_back(std::make_unique<TFolderSkin>(path, *header));
    return true;
}

bool TSkinManager::AddZipSkin(const QString& fileName) {
    const QFileInfo info(fileName);
    // Paths already added are refused, compared ignoring letter case.
    if (!info.exists() || info.isDir() || IsSkinLoaded(fileName)) return false;
    try {
        TZipFile zip;
        zip.LoadFromFile(fileName);
        std::unique_ptr<QBuffer> stream;
        if (!zip.ExtractStream(kDefinitionName, stream)) return false;
        std::unique_ptr<pugi::xml_document> header = ReadSkinHeader(*stream);
        if (!header) return false;
        // The open archive is handed to TZipSkin so the preview is read without opening the file
        // again.
        skins_.push_back(std::make_unique<TZipSkin>(fileName, *header, zip));
        return true;
    } catch (const std::exception& e) {
        // A damaged archive is not a skin.
        DebugLine(QStringLiteral("Skin \"%1\" refused: %2").arg(fileName, QString::fromUtf8(e.what())));
        return false;
    }
}

bool TSkinManager::IsSkinLoaded(const QString& path) const {
    return std::any_of(skins_.begin(), skins_.end(), [&](const std::unique_ptr<TSkin>& s) {
        return s->Path.compare(path, Qt::CaseInsensitive) == 0;
    });
}

TSkin* TSkinManager::Skins(int index) const {
    // Null for an index outside 0..SkinCount() - 1.
    if (index < 0 || index >= SkinCount()) return nullptr;
    return skins_[static_cast<size_t>(index)].get();
}

vt::COLORREF TSkinManager::Tint() const {
    // Read under threadLock_, the lock SelectSkin holds while writing the tint fields.
    std::lock_guard<std::mutex> lock(threadLock_);
    return tint_;
}

bool TSkinManager::TintEnabled() const {
    std::lock_guard<std::mutex> lock(threadLock_);
    return tintEnabled_;
}

std::unique_ptr<pugi::xml_document> TSkinManager::ReadSkinHeader(QIODevice& stream) {
    // Only the first 2048 bytes are examined; the root tag must close inside them.
    const QByteArray head = stream.read(2048);
    if (head.size() < 4) return nullptr;
    const QByteArray lower = head.toLower();
    // The search runs on a lowered copy, but the tag is cut from the original bytes.
    const qsizetype open = lower.indexOf("<skin");
    if (open < 0) return nullptr;
    const qsizetype close = lower.indexOf('>', open);
    if (close < 0) return nullptr;
    // The bytes before the ">" in their own letter case, closed into an empty root element.
    QByteArray tag = head.left(close);
    // A head ending in <Skin version="6" name="Blue"> becomes the same text ending in "/>"; a tag
    // already ending in "/" gets only the ">".
    if (!tag.endsWith('/')) tag += '/';
    tag += '>';
    auto header = std::make_unique<pugi::xml_document>();
    if (!header->load_buffer(tag.constData(), static_cast<size_t>(tag.size()),
                             pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8))
        return nullptr;
    const pugi::xml_node root = header->document_element();
    if (!root || !SameName(root.name(), QStringLiteral("skin"))) return nullptr;
    const pugi::xml_attribute version = FindAttribute(root, QStringLiteral("version"));
    // The version must be exactly the text 6; "6.0" or " 6" is refused.
    if (!version || std::strcmp(version.value(), "6") != 0) return nullptr;
    return header;
}

void TSkinManager::SelectSkin(int index, int mode, bool forceReload, bool tintEnabled, vt::COLORREF tint) {
    if (skins_.empty()) return;
    // An index out of range selects the first package; a package whose file or folder is gone
    // changes nothing.
    if (index < 0 || index >= SkinCount()) index = 0;
    if (!skins_[static_cast<size_t>(index)]->Exists()) return;
    const bool switched = index != skinIndex_ || mode != mode_;
    // Nothing happens when package, mode and tint settings are unchanged and no reload is forced;
    // a change of tint alone leaves reload false, so only tinted copies are dropped.
    if (!forceReload && !switched && tint == Tint() && tintEnabled == TintEnabled()) return;
    const bool reload = forceReload || switched;
    // Read before anything changes, so that a package that cannot be loaded keeps the current skin.
    std::unique_ptr<LoadedPackage> loaded;
    // LoadPackage reports a bad package by throwing ESkinError, which leaves this method here.
    if (reload) loaded = LoadPackage(*skins_[static_cast<size_t>(index)]);

    skinIndex_ = index;
    mode_ = mode;
    {
        std::lock_guard<std::mutex> lock(threadLock_);
        tint_ = tint;
        tintEnabled_ = tintEnabled;
    }

    // Only on a switch are the visible top-level windows among the registered components hidden
    // and taken out of the minimized or maximized state.
    if (switched) {
        for (const Registration& r : registered_) {
            auto* w = qobject_cast<QWidget*>(r.component.data());
            if (!w || !w->isWindow() || !w->isVisible()) continue;
            hiddenWindows_.emplace_back(w);
            w->hide();
            if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
                w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        }
    }
    // The hidden windows come back also when loading the package fails.
    struct ShowAgain {
        TSkinManager* m;
        bool active;
        ~ShowAgain() {
            if (!active) return;
            for (const QPointer<QWidget>& w : m->hiddenWindows_) {
                if (!w) continue;
                const bool was = w->testAttribute(Qt::WA_ShowWithoutActivating);
                // Shown without taking focus; each window's own WA_ShowWithoutActivating setting
                // is restored afterwards.
                w->setAttribute(Qt::WA_ShowWithoutActivating, true);
                w->show();
                w->setAttribute(Qt::WA_ShowWithoutActivating, was);
            }
            m->hiddenWindows_.clear();
        }
    } showAgain{this, switched};

    // ApplyCurrentSkin runs the receivers' handlers through Broadcast; the hidden windows come
    // back once it returns or throws.
    ApplyCurrentSkin(reload, true, std::move(loaded));
}

std::unique_ptr<TSkinManager::LoadedPackage> TSkinManager::LoadPackage(TSkin& skin) {
    auto loaded = std::make_unique<LoadedPackage>();
    QString error;
    // A definition that cannot be read or parsed throws ESkinError with the text for the user;
    // LoadImages may throw as well.
    if (!skin.LoadDefinition(loaded->document, &error)) throw ESkinError(error.toStdString());
    TSkinImageList list;
    skin.LoadImages(list);
    for (auto& [name, image] : list) {
        const QString key = name.toLower();
        if (loaded->images.count(key)) continue; // the first of equal names wins
        auto entry = std::make_unique<ImageEntry>();
        // Keyed once here, so every stored image is premultiplied ARGB, with magenta already
        // transparent for sources without alpha.
        entry->decoded = KeyedImage(image);
        loaded->images.emplace(key, std::move(entry));
    }
    return loaded;
}

void TSkinManager::TakePackage(std::unique_ptr<LoadedPackage> loaded) {
    {
        // images_ and all per-thread copies are replaced under threadLock_, so other threads never
        // see a half-swapped table; a null package leaves both empty.
        std::lock_guard<std::mutex> lock(threadLock_);
        images_.clear();
        threadImages_.clear();
        if (loaded) images_ = std::move(loaded->images);
    }
    if (loaded)
        document_ = std::move(loaded->document);
    else
        document_.reset();
}

void TSkinManager::LoadCurrentSkin(bool reload, bool notify) {
    std::unique_ptr<LoadedPackage> loaded;
    // A reload with no current skin passes a null package, which clears the images and the
    // document.
    if (reload && CurrentSkin()) loaded = LoadPackage(*CurrentSkin());
    ApplyCurrentSkin(reload, notify, std::move(loaded));
}

void TSkinManager::ApplyCurrentSkin(bool reload, bool notify, std::unique_ptr<LoadedPackage> loaded) {
    if (reload) {
        TakePackage(std::move(loaded));
    } else {
        std::lock_guard<std::mutex> lock(threadLock_);
        // A tint-only change drops every cached tinted copy; Answer rebuilds them on the next
        // request.
        for (auto& [key, entry] : images_)
            entry->tinted = QImage();
        for (auto& [id, table] : threadImages_)
            for (auto& [key, entry] : table)
                entry->tinted = QImage();
    }
    if (notify) Broadcast(reload);
}

void TSkinManager::Broadcast(bool reload) {
    struct Flag {
        bool& f;
        ~Flag() { f = false; }
    } flag{changing_};
    // changing_ stays true for the whole broadcast; Flag's destructor resets it even when a
    // receiver throws.
    changing_ = true;
    // Targets are copied as QPointers first, since receivers may register, unregister or delete
    // components while the loop runs; deleted ones are skipped.
    std::vector<QPointer<QObject>> targets;
    for (const Registration& r : registered_)
        targets.push_back(r.component);
    for (const QPointer<QObject>& target : targets)
        if (target) SendSkinChanged(target, this, reload);
}

const QImage* TSkinManager::Answer(ImageEntry& entry, bool keepColours, bool tintEnabled, vt::COLORREF tint) {
    // Untinted requests, or a disabled tint, get the decoded image; otherwise the tinted copy is
    // built once and kept in the entry until the tint changes or the skin reloads.
    if (keepColours || !tintEnabled) return &entry.decoded;
    if (entry.tinted.isNull()) entry.tinted = TintImage(entry.decoded, tint);
    return &entry.tinted;
}

const QImage* TSkinManager::GetImage(const QString& name, bool keepColours) {
    const QString key = name.toLower();
    // The main thread reads images_ and the tint fields without the lock; the pointer it gets aims
    // into an entry that TakePackage destroys on the next reload.
    if (IsMainThread()) {
        const auto it = images_.find(key);
        if (it == images_.end()) return nullptr;
        return Answer(*it->second, keepColours, tintEnabled_, tint_);
    }
    // Arming the releaser marks this thread for cleanup when it ends.
    tReleaser.armed = true;
    std::lock_guard<std::mutex> lock(threadLock_);
    // Each other thread gets its own table, created on its first request.
    ImageTable& table = threadImages_[std::this_thread::get_id()];
    auto it = table.find(key);
    if (it == table.end()) {
        const auto source = images_.find(key);
        if (source == images_.end()) return nullptr;
        // A deep copy: QImage data is shared implicitly and must not be detached concurrently.
        auto entry = std::make_unique<ImageEntry>();
        entry->decoded = source->second->decoded.copy();
        it = table.emplace(key, std::move(entry)).first;
    }
    return Answer(*it->second, keepColours, tintEnabled_, tint_);
}

void TSkinManager::ReleaseThreadImages() {
    std::lock_guard<std::mutex> lock(threadLock_);
    // Removes only the calling thread's table.
    threadImages_.erase(std::this_thread::get_id());
}

int TSkinManager::ThreadImageTables() const {
    std::lock_guard<std::mutex> lock(threadLock_);
    return static_cast<int>(threadImages_.size());
}

QString TSkinManager::ClassName(const QObject* component) {
    QString name = QString::fromLatin1(component->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    // Namespace qualification is dropped: "ui::TQelButton" gives "TQelButton".
    return colon >= 0 ? name.mid(colon + 2) : name;
}

std::unique_ptr<TSkinItem> TSkinManager::FindItem(const QObject* control, const QString& commonName) {
    if (!control) return nullptr;
    if (!control->objectName().isEmpty()) {
        QStringList chain{control->objectName()};
        // Parents up to the top-level window; a non-control starts from its owner when that is a
        // widget. Unnamed widgets (layout helpers Qt inserts) are passed over.
        const QWidget* p = nullptr;
        if (control->isWidgetType()) {
            const auto* w = static_cast<const QWidget*>(control);
            p = w->isWindow() ? nullptr : w->parentWidget();
        } else if (control->parent() && control->parent()->isWidgetType()) {
            p = static_cast<const QWidget*>(control->parent());
        }
        for (; p; p = p->isWindow() ? nullptr : p->parentWidget())
            if (!p->objectName().isEmpty()) chain << p->objectName();
        chain << ModeName(mode_);

        pugi::xml_node node = document_.document_element();
        // The chain is built innermost first and walked from its end, so lookup goes top-down;
        // control OK in Panel1 in window MainForm, mode 0, is looked up as Normal, MainForm,
        // Panel1, OK.
        for (qsizetype i = chain.size() - 1; i >= 0 && node; --i) {
            pugi::xml_node child = FindChild(node, chain[i]);
            if (!child) {
                // When a level is missing, the current node's RedirectTo path is tried as another
                // parent for that name.
                const pugi::xml_attribute redirect = FindAttribute(node, QStringLiteral("RedirectTo"));
                if (redirect) child = FindChild(FindNodeByPath(AttrText(redirect)), chain[i]);
            }
            node = child;
        }
        if (node) {
            const pugi::xml_attribute redirect = FindAttribute(node, QStringLiteral("RedirectTo"));
            // An element that itself redirects is replaced by its target when the path resolves.
            const pugi::xml_node target = redirect ? FindNodeByPath(AttrText(redirect)) : pugi::xml_node();
            return std::make_unique<TSkinItem>(this, target ? target : node);
        }
    }
    // Unnamed controls and failed lookups fall back to Common, under commonName or else the class
    // name.
    return FindCommonItem(commonName.isEmpty() ? ClassName(control) : commonName);
}

std::unique_ptr<TSkinItem> TSkinManager::FindCommonItem(const QString& name) {
    const pugi::xml_node node =
        FindChild(FindChild(document_.document_element(), QStringLiteral("Common")), name);
    // Null when the document has no Common element or Common has no such child.
    if (!node) return nullptr;
    return std::make_unique<TSkinItem>(this, node);
}

pugi::xml_node TSkinManager::FindNodeByPath(const QString& path) const {
    if (path.isEmpty()) return {};
    // Element names separated by backslashes, starting at the root, such as Normal\MainForm; an
    // empty path or any step not found gives a null node.
    const QStringList names = path.split(QLatin1Char('\\'));
    if (names.size() > kMaxPathDepth) return {};
    pugi::xml_node node = document_.document_element();
    for (const QString& name : names) {
        node = FindChild(node, name);
        if (!node) return {};
    }
    return node;
}

void TSkinManager::ExportComponent(pugi::xml_node parent, pugi::xml_node common, QObject* component) {
    TSkinSchemaInfo info;
    // Components that do not fill the schema (result 0) are left out, and their children with
    // them.
    if (SendSkinSchema(component, info) == 0) return;
    const auto addAttributes = [](pugi::xml_node el, const QStringList& names) {
        for (const QString& n : names) {
            const QByteArray utf8 = n.toUtf8();
            // Each attribute is added once, with a single space as its value.
            if (!n.isEmpty() && !el.attribute(utf8.constData())) el.append_attribute(utf8.constData()) = " ";
        }
    };
    // A Common element is created only for the first component naming it.
    if (!info.CommonName.isEmpty() && !FindChild(common, info.CommonName))
        addAttributes(common.append_child(info.CommonName.toUtf8().constData()), info.Attributes);
    if (info.Name.isEmpty()) return;

    QStringList names = info.Attributes;
    // Widgets with HasPosition get Position first and, when their Align property is missing or 0,
    // Anchors second.
    if (info.HasPosition && component->isWidgetType()) {
        names.insert(0, QStringLiteral("Position"));
        const QVariant align = component->property("Align");
        if (!align.isValid() || align.toInt() == 0) names.insert(1, QStringLiteral("Anchors"));
    }
    pugi::xml_node el = parent.append_child(info.Name.toUtf8().constData());
    addAttributes(el, names);

    // Non-widget children other than message redirectors come first, then, for widgets, the widget
    // children, each nested under this element.
    const QObjectList children = component->children();
    for (QObject* child : children)
        if (!child->isWidgetType() && !child->inherits("TMessageRedirector"))
            ExportComponent(el, common, child);
    if (component->isWidgetType())
        for (QObject* child : children)
            if (child->isWidgetType()) ExportComponent(el, common, child);
}

bool TSkinManager::SaveSkinTemplate(const QString& fileName) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("Skin");
    root.append_attribute("version") = "6";
    root.append_attribute("name") = " ";
    pugi::xml_node common = root.append_child("Common");
    pugi::xml_node normal = root.append_child("Normal");
    std::vector<QPointer<QObject>> targets;
    for (const Registration& r : registered_)
        targets.push_back(r.component);
    for (const QPointer<QObject>& t : targets)
        if (t) ExportComponent(normal, common, t);
    // The Mini tree is a copy of the finished Normal tree under another name.
    root.append_copy(normal).set_name("Mini");

    struct Writer : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override {
            bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
        }
    } writer;
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Success only when every byte was written.
    return file.write(writer.bytes) == writer.bytes.size();
}

// ---------------------------------------------------------------------------------------------

namespace {
std::unique_ptr<TSkinManager>& GlobalManager() {
    // The one slot SkinManager and FreeSkinManager share; it starts empty.
    static std::unique_ptr<TSkinManager> manager;
    return manager;
}
} // namespace

TSkinManager* SkinManager() {
    std::unique_ptr<TSkinManager>& manager = GlobalManager();
    if (!manager) {
        (void)lcVornDebug(); // the category must outlive the shutdown below
        // The finalizer is constructed after the slot's static, so at exit it runs FreeSkinManager
        // while the slot still exists.
        static struct Finalizer {
            ~Finalizer() { FreeSkinManager(); }
        } finalizer;
        manager = std::make_unique<TSkinManager>();
    }
    return manager.get();
}

void FreeSkinManager() {
    std::unique_ptr<TSkinManager>& manager = GlobalManager();
    // A second call, or a call before any manager exists, does nothing.
    if (!manager) return;
    DebugLine(QStringLiteral("uQelSkins Finalization"));
    try {
        // Exceptions thrown while the manager is destroyed are logged and swallowed.
        manager.reset();
    } catch (...) {
        DebugLine(QStringLiteral("uQelSkins Finalization Failed"));
    }
}
