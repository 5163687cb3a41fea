/*
 * Builds the service's HTML pages and its style sheet as UTF-8. Each page function takes its
 * localised texts from TextsOf, assembles a body from the helpers below, and wraps it in Layout,
 * which adds the head, the header links and the main element. Text from ring records or the
 * request goes through HtmlEscape, while localised texts and generated pieces are inserted as HTML
 * as they stand. Href carries the reader's chosen language into every link to another page.
 */
#include "service/HtmlPages.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

// Replaces all five characters that could end an element's text or a quoted attribute. For
// example, Tom & "Jerry" becomes Tom &amp; &quot;Jerry&quot;. The reserve covers only the case
// where nothing needs escaping.
QString HtmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace pages {
namespace {

// A link to another of our pages: the language goes along when the reader chose it with "lang".
// The target is HTML already (its '&' written "&amp;").
QString Href(const PageLocale& locale, const QString& target) {
    // With keepInLinks, "/pinda" becomes "/pinda?lang=<code>". A target that already has a query,
    // such as "/pinda?q=a&amp;page=2", gets "&amp;lang=<code>" instead.
    if (!locale.keepInLinks) return target;
    return target + (target.contains(u'?') ? QStringLiteral("&amp;lang=") : QStringLiteral("?lang=")) +
           locale.Code();
}

// The multi-argument arg fills %1 to %8 in order, and %3 and %4 appear twice, so the brand and the
// browse link are each used in two places. Only the title is escaped here, so the caller must
// supply a body that is already HTML.
QByteArray Layout(const PageLocale& locale, const QString& title, const QString& body) {
    const PageTexts& t = TextsOf(locale.language);
    const QString browse = Href(locale, QStringLiteral("/pinda"));
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<meta name=\"color-scheme\" content=\"light dark\">\n"
               "<title>%2 - %3</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n"
               "<body>\n<header><a class=\"brand\" href=\"%4\">%3</a><nav><a href=\"%4\">%5</a>"
               "<a href=\"%6\">%7</a></nav></header>\n<main>\n%8</main>\n</body>\n</html>\n")
        .arg(t.htmlLang, HtmlEscape(title), t.brand, browse, t.browse,
             Href(locale, QStringLiteral("/tonehall/help/index.html")), t.help, body)
        .toUtf8();
}

// Minutes are not capped at an hour: 185 gives "3:05" and 3725 gives "62:05".
QString Duration(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Kilobytes round up: 1000 gives "1000 B", 1024 gives "1 KB" and 1025 gives "2 KB".
QString Size(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

// Shown in UTC, so 0 gives "1970-01-01 00:00" wherever the service runs.
QString Date(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The id is a number and needs no escaping, but the title comes from the record and is escaped.
QString RingLink(const PageLocale& locale, const RingRecord& ring) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(Href(locale, QStringLiteral("/ring?id=%1").arg(ring.id)), HtmlEscape(RingTitle(ring)));
}

// The audio and download addresses skip Href, so no lang is added to them. preload="metadata" lets
// the browser show the length without fetching the whole file. The fallback text receives the id
// through its own %1.
QString Player(const PageLocale& locale, const RingRecord& ring) {
    const QString id = QString::number(ring.id);
    return QStringLiteral("<audio controls preload=\"metadata\" src=\"/ring/%1/audio\">%2</audio>")
        .arg(id, TextsOf(locale.language).playerFallback.Str().arg(id));
}

// Used on the single-ring pages. The table rows carry a plain download link instead.
QString DownloadButton(const PageLocale& locale, const RingRecord& ring) {
    return QStringLiteral("<a class=\"button\" href=\"/ring/%1/download\">%2</a>")
        .arg(QString::number(ring.id), TextsOf(locale.language).downloadRing);
}

// One row per ring: title, length, size, downloads, and a small player.
// With showMode, each title says where the ring went: the personal space or a phone.
QString RingTable(const PageLocale& locale, const QList<RingRecord>& rings, qint64 highlight = 0,
                  bool showMode = false) {
    // An empty list gives one note paragraph instead of an empty table. Rows have six cells in the
    // header's order, and the style sheet's narrow-screen rules hide them by position.
    const PageTexts& t = TextsOf(locale.language);
    if (rings.isEmpty()) return QStringLiteral("<p class=\"empty\">%1</p>\n").arg(t.noRings);
    QString html = QStringLiteral("<table class=\"rings\">\n<thead><tr><th>%1</th><th>%2</th><th>%3</th>"
                                  "<th>%4</th><th>%5</th><th></th></tr></thead>\n<tbody>\n")
                       .arg(t.columnRing, t.columnLength, t.columnSize, t.columnDownloads, t.columnListen);
    for (const RingRecord& ring : rings) {
        // isSpace equal to 1 means the personal space, and any other value is shown as a phone.
        const QString note = !showMode ? QString()
                                       : QStringLiteral(" <span class=\"note\">%1</span>")
                                             .arg(ring.isSpace == 1 ? t.notePersonalSpace : t.notePhone);
        // The row whose id equals highlight gets class "current", which the style sheet shades.
        html +=
            QStringLiteral("<tr%1><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td></tr>\n")
                .arg(ring.id == highlight ? QStringLiteral(" class=\"current\"") : QString(),
                     RingLink(locale, ring) + note, Duration(ring.seconds), Size(ring.size),
                     QString::number(ring.downloads), Player(locale, ring),
                     QStringLiteral("<a href=\"/ring/%1/download\">%2</a>")
                         .arg(QString::number(ring.id), t.download));
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}

// The definition list is built from two templates, the first filling %1 to %9 and the second the
// rest. The format shows the kind in upper case plus the bit rate when tone is positive, so "mp3"
// with 128 gives "MP3 128 kbps" and with 0 gives just "MP3". An empty singer shows the
// unknown-singer text.
QString Facts(const PageLocale& locale, const RingRecord& ring) {
    const PageTexts& t = TextsOf(locale.language);
    return QStringLiteral(
               "<dl class=\"facts\"><dt>%1</dt><dd>%2</dd><dt>%3</dt><dd>%4</dd><dt>%5</dt><dd>%6</dd>"
               "<dt>%7</dt><dd>%8</dd><dt>%9</dt>")
               .arg(t.singer, ring.singer.isEmpty() ? t.unknownSinger.Str() : HtmlEscape(ring.singer),
                    t.length, Duration(ring.seconds), t.size, Size(ring.size), t.format,
                    ring.kind.toUpper() +
                        (ring.tone > 0 ? QStringLiteral(" %1 kbps").arg(ring.tone) : QString()),
                    t.uploaded) +
           QStringLiteral("<dd>%1</dd><dt>%2</dt><dd>%3</dd></dl>\n")
               .arg(Date(ring.uploadedAt), t.downloads, QString::number(ring.downloads));
}

// A ring without a song name gets no link. Percent-encoding leaves only unreserved characters and
// '%', so the query needs no HTML escaping inside the href.
QString OtherRingsLink(const PageLocale& locale, const RingRecord& ring) {
    if (ring.song.isEmpty()) return {};
    return QStringLiteral("<p><a href=\"%1\">%2</a></p>\n")
        .arg(Href(locale, QStringLiteral("/otherring?song=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(ring.song))),
             TextsOf(locale.language).otherRingsOf.Str().arg(HtmlEscape(ring.song)));
}

} // namespace

// "A" and "B" give "A - B", and if either is empty the other alone is returned. The result is
// plain text, and every caller escapes it.
QString RingTitle(const RingRecord& ring) {
    if (ring.singer.isEmpty()) return ring.song;
    if (ring.song.isEmpty()) return ring.singer;
    return ring.singer + QStringLiteral(" - ") + ring.song;
}

// Served as it stands. The nth-child rules count RingTable's columns: at 640 pixels or less, size
// and downloads are hidden; at 360 pixels or less, everything from length through the player is
// hidden, leaving the title and the download link.
QByteArray StyleSheet() {
    return QByteArrayLiteral(
        // Colours in one place: the light set, and the dark one for a viewer (or an embedding
        // program whose skin is dark) that asks for it.
        ":root{color-scheme:light dark;--text:#333;--muted:#888;--back:#f7f8fa;--panel:#fff;--line:#dde1e6;"
        "--rule:#eceef1;--link:#2f6fde;--accent:#2f6fde;--on-accent:#fff;--current:#eef4ff;--field:#fff}\n"
        "@media "
        "(prefers-color-scheme:dark){:root{--text:#d9dce1;--muted:#9097a0;--back:#1d1f23;--panel:#26292e;"
        "--line:#3a3e45;--rule:#32363c;--link:#7eaaff;--accent:#3f7be6;--on-accent:#fff;--current:#2c3a52;"
        "--field:#1d1f23}}\n"
        "body{margin:0;font:14px/1.5 \"Noto Sans CJK SC\",\"Microsoft "
        "YaHei\",sans-serif;color:var(--text);background:var(--back)}\n"
        // A CJK face draws the English pages' quotes and apostrophes full-width; ring names stay CJK.
        ":lang(en) body,:lang(en) input,:lang(en) button{font-family:\"Segoe UI\",\"Noto Sans\","
        "\"DejaVu Sans\",Arial,\"Noto Sans CJK SC\",\"Microsoft YaHei\",sans-serif}\n"
        "header{display:flex;align-items:center;gap:16px;padding:8px 16px;background:var(--panel);"
        "border-bottom:1px solid var(--line)}\n"
        "header .brand{font-weight:bold;color:var(--link);text-decoration:none;white-space:nowrap}\n"
        "nav a{margin-right:12px;color:var(--muted);text-decoration:none;white-space:nowrap}"
        "nav a:hover{color:var(--link)}\n"
        "main{padding:12px 16px;max-width:900px}\n"
        "h1{font-size:18px;margin:4px 0 12px;overflow-wrap:anywhere}\n"
        "h2{font-size:16px;margin:16px 0 8px}\n.panel "
        "h2:first-child{margin-top:0}\nol,ul{padding-left:24px}\n"
        "a{color:var(--link)}\n"
        ".button{display:inline-block;padding:4px 14px;border-radius:4px;background:var(--accent);"
        "color:var(--on-accent);text-decoration:none}\n"
        ".panel{background:var(--panel);border:1px solid var(--line);border-radius:4px;padding:12px;"
        "margin-bottom:12px}\n"
        ".facts{display:grid;grid-template-columns:6em 1fr;margin:8px 0}.facts dt{color:var(--muted)}.facts "
        "dd{margin:0}\n"
        "audio{width:100%;max-width:360px}\n"
        "table.rings{border-collapse:collapse;width:100%;background:var(--panel)}\n"
        "table.rings th,table.rings td{border-bottom:1px solid var(--rule);padding:4px 6px;text-align:left}\n"
        "table.rings th,table.rings td:not(:first-child){white-space:nowrap}\n"
        "table.rings td:first-child{overflow-wrap:anywhere}\n"
        "table.rings td audio{height:28px;width:180px;vertical-align:middle}\n"
        "tr.current{background:var(--current)}\n"
        ".empty{color:var(--muted)}\n.note{color:var(--muted);font-size:12px;white-space:nowrap;margin-left:"
        "4px}\n"
        ".qr{display:block;margin:8px 0;background:#fff;padding:6px;border-radius:4px}\n"
        "table.keys{border-collapse:collapse}table.keys th{text-align:left;padding:2px 16px 2px 0;"
        "white-space:nowrap;font-weight:normal;font-family:monospace}table.keys td{padding:2px 0}\n"
        "form.search{display:flex;gap:6px;max-width:480px}\n"
        "form.search "
        "input[type=search]{flex:1;min-width:0;padding:4px;background:var(--field);color:var(--text);"
        "border:1px solid var(--line);border-radius:3px}\n"
        "form.search button{flex:none;white-space:nowrap}\n"
        ".pages a,.pages span{margin-right:8px}\n"
        // The web page window is 500 pixels wide: the numbers that matter least give way to the title.
        "@media (max-width:640px){main{padding:10px}table.rings th:nth-child(3),table.rings "
        "td:nth-child(3),table.rings th:nth-child(4),table.rings td:nth-child(4){display:none}"
        "table.rings td audio{width:150px}}\n"
        // The program's side panel is under 200 pixels wide: titles and download links only there.
        "@media (max-width:360px){header{padding:4px 6px;gap:8px}header .brand{display:none}nav "
        "a{margin-right:8px}"
        "main{padding:6px}h1{font-size:14px;margin:2px 0 6px}form.search{gap:4px}"
        "form.search input[type=search],form.search button{font-size:12px}"
        "form.search input[type=search]{padding:3px}form.search button{padding:2px 4px}"
        "table.rings thead{display:none}table.rings td{padding:4px 2px}"
        "table.rings td:nth-child(n+2):nth-child(-n+5){display:none}}\n");
}

// listSection 1 or 2 adds a note naming the list the reader came from, and any other value adds
// none.
QByteArray RingPage(const PageLocale& locale, const RingRecord& ring, int listSection) {
    const PageTexts& t = TextsOf(locale.language);
    const QString title = RingTitle(ring);
    QString from;
    if (listSection == 1) from = QStringLiteral("<p class=\"note\">%1</p>\n").arg(t.fromMostDownloaded);
    if (listSection == 2) from = QStringLiteral("<p class=\"note\">%1</p>\n").arg(t.fromNewest);
    return Layout(locale, title,
                  QStringLiteral("<div class=\"panel\">\n<h1>%1</h1>\n%2%3<p>%4</p>\n%5</div>\n%6")
                      .arg(HtmlEscape(title), from, Facts(locale, ring), Player(locale, ring),
                           DownloadButton(locale, ring), OtherRingsLink(locale, ring)));
}

// qrSvg is inserted as markup without escaping. The download address fills %5 twice, as the href
// and as the visible text, and is escaped for both.
QByteArray ToPhonePage(const PageLocale& locale, const RingRecord& ring, const QString& phone,
                       const QString& downloadUrl, const QString& qrSvg) {
    const PageTexts& t = TextsOf(locale.language);
    return Layout(
        locale, t.toPhoneTitle,
        QStringLiteral("<div class=\"panel\">\n<h1>%1</h1>\n<p>%2</p>\n%3\n<p>%4<a href=\"%5\">%5</a></p>\n"
                       "<p>%6</p>\n%7</div>\n")
            .arg(t.toPhoneHeading.Str().arg(HtmlEscape(RingTitle(ring))),
                 t.toPhoneScan.Str().arg(HtmlEscape(phone)), qrSvg, t.downloadAddress,
                 HtmlEscape(downloadUrl), Player(locale, ring), Facts(locale, ring)));
}

// The list marks the new ring's row and notes, for each ring, whether it went to the personal
// space or to a phone.
QByteArray ToPersonPage(const PageLocale& locale, const RingRecord& ring, const QList<RingRecord>& rings) {
    const PageTexts& t = TextsOf(locale.language);
    return Layout(locale, t.toPersonTitle,
                  QStringLiteral("<div class=\"panel\">\n<h1>%1</h1>\n<p>%2</p>\n%3</div>\n<h2>%4</h2>\n%5")
                      .arg(t.toPersonHeading.Str().arg(HtmlEscape(RingTitle(ring))), Player(locale, ring),
                           DownloadButton(locale, ring), t.toPersonList,
                           RingTable(locale, rings, ring.id, true)));
}

// An empty name falls back to the plain title. The closing link searches all rings with the same
// name as the query.
QByteArray OtherRingPage(const PageLocale& locale, const QString& name, const QList<RingRecord>& rings) {
    const PageTexts& t = TextsOf(locale.language);
    const QString heading =
        name.isEmpty() ? t.otherRingsTitle.Str() : t.otherRingsHeading.Str().arg(HtmlEscape(name));
    return Layout(locale, t.otherRingsTitle,
                  QStringLiteral("<h1>%1</h1>\n%2<p><a href=\"%3\">%4</a></p>\n")
                      .arg(heading, RingTable(locale, rings),
                           Href(locale, QStringLiteral("/pinda?q=") +
                                            QString::fromLatin1(QUrl::toPercentEncoding(name))),
                           t.searchAll));
}

// query is escaped in the form's value and percent-encoded in the links. Without a query, the
// heading shows the total of all rings.
QByteArray PindaPage(const PageLocale& locale, const QString& query, int page, int pageCount, qint64 total,
                     const QList<RingRecord>& rings) {
    const PageTexts& t = TextsOf(locale.language);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(query));
    // The link is written with "&amp;" because Href expects HTML, and Href then appends
    // "&amp;lang=" after it.
    const auto pageLink = [&](int to, const QString& text) {
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(Href(locale, QStringLiteral("/pinda?q=%1&amp;page=%2").arg(encoded, QString::number(to))),
                 text);
    };
    QString pager;
    // With only one page there is no pager. For page 1 of 3, the pager holds the "1 of 3" text and
    // a link to page 2, with no link back.
    if (pageCount > 1) {
        pager = QStringLiteral("<p class=\"pages\">");
        if (page > 1) pager += pageLink(page - 1, t.previousPage);
        pager += QStringLiteral("<span>%1</span>")
                     .arg(t.pageOf.Str().arg(QString::number(page), QString::number(pageCount)));
        if (page < pageCount) pager += pageLink(page + 1, t.nextPage);
        pager += QStringLiteral("</p>\n");
    }
    const QString heading = query.isEmpty() ? t.allRings.Str().arg(total)
                                            : t.results.Str().arg(HtmlEscape(query), QString::number(total));
    // A form sends only its fields: the language chosen by "lang" is one of them.
    const QString keep =
        locale.keepInLinks
            ? QStringLiteral("<input type=\"hidden\" name=\"lang\" value=\"%1\">").arg(locale.Code())
            : QString();
    return Layout(locale, t.browse,
                  QStringLiteral("<form class=\"search\" method=\"get\" action=\"/pinda\">%1"
                                 "<input type=\"search\" name=\"q\" value=\"%2\" placeholder=\"%3\">"
                                 " <button type=\"submit\">%4</button></form>\n<h1>%5</h1>\n%6%7")
                      .arg(keep, HtmlEscape(query), t.searchPlaceholder, t.searchButton, heading,
                           RingTable(locale, rings), pager));
}

// helpBody is a localised text inserted into the page as HTML, not escaped.
QByteArray HelpPage(const PageLocale& locale) {
    const PageTexts& t = TextsOf(locale.language);
    return Layout(locale, t.help, t.helpBody);
}

// The message is escaped, and the page always offers a way back to the browse page.
QByteArray ErrorPage(const PageLocale& locale, const QString& message) {
    const PageTexts& t = TextsOf(locale.language);
    return Layout(
        locale, t.errorTitle,
        QStringLiteral(
            "<div class=\"panel\">\n<h1>%1</h1>\n<p>%2</p>\n<p><a href=\"%3\">%4</a></p>\n</div>\n")
            .arg(t.errorTitle, HtmlEscape(message), Href(locale, QStringLiteral("/pinda")), t.backToRings));
}

} // namespace pages
