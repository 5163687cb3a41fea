#include "service/HtmlPages.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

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

QByteArray Layout(const QString& title, const QString& body) {
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<meta name=\"color-scheme\" content=\"light dark\">\n"
                           "<title>") +
            HtmlEscape(title) +
            QStringLiteral(
                " - Vorn铃声</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n<body>\n"
                "<header><a class=\"brand\" href=\"/pinda\">Vorn铃声</a>"
                "<nav><a href=\"/pinda\">铃声淘不尽</a><a href=\"/tonehall/help/index.html\">帮助</a></nav>"
                "</header>\n<main>\n") +
            body + QStringLiteral("</main>\n</body>\n</html>\n"))
        .toUtf8();
}

QString Duration(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Size(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

QString Date(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString RingLink(const RingRecord& ring) {
    return QStringLiteral("<a href=\"/ring?id=%1\">%2</a>")
        .arg(QString::number(ring.id), HtmlEscape(RingTitle(ring)));
}

QString Player(const RingRecord& ring) {
    return QStringLiteral(
               "<audio controls preload=\"metadata\" src=\"/ring/%1/audio\">您的浏览器不能播放这段铃声，"
               "请<a href=\"/ring/%1/download\">下载</a>后收听。</audio>")
        .arg(ring.id);
}

QString DownloadButton(const RingRecord& ring) {
    return QStringLiteral("<a class=\"button\" href=\"/ring/%1/download\">下载铃声</a>").arg(ring.id);
}

// One row per ring: title, length, size, downloads, and a small player.
// With showMode, each title says where the ring went: the personal space or a phone.
QString RingTable(const QList<RingRecord>& rings, qint64 highlight = 0, bool showMode = false) {
    if (rings.isEmpty()) return QStringLiteral("<p class=\"empty\">暂无铃声。</p>\n");
    QString html =
        QStringLiteral("<table class=\"rings\">\n<thead><tr><th>铃声</th><th>时长</th><th>大小</th>"
                       "<th>下载</th><th>试听</th><th></th></tr></thead>\n<tbody>\n");
    for (const RingRecord& ring : rings) {
        html +=
            QStringLiteral("<tr%1><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td></tr>\n")
                .arg(ring.id == highlight ? QStringLiteral(" class=\"current\"") : QString(),
                     RingLink(ring) + (!showMode ? QString()
                                       : ring.isSpace == 1
                                           ? QStringLiteral(" <span class=\"note\">个人空间</span>")
                                           : QStringLiteral(" <span class=\"note\">发到手机</span>")),
                     Duration(ring.seconds), Size(ring.size), QString::number(ring.downloads), Player(ring),
                     QStringLiteral("<a href=\"/ring/%1/download\">下载</a>").arg(ring.id));
    }
    return html + QStringLiteral("</tbody>\n</table>\n");
}

QString Facts(const RingRecord& ring) {
    return QStringLiteral(
               "<dl class=\"facts\"><dt>歌手</dt><dd>%1</dd><dt>时长</dt><dd>%2</dd><dt>大小</dt><dd>%3</dd>"
               "<dt>格式</dt><dd>%4</dd><dt>上传时间</dt><dd>%5</dd><dt>下载次数</dt><dd>%6</dd></dl>\n")
        .arg(ring.singer.isEmpty() ? QStringLiteral("未知") : HtmlEscape(ring.singer), Duration(ring.seconds),
             Size(ring.size),
             ring.kind.toUpper() + (ring.tone > 0 ? QStringLiteral(" %1 kbps").arg(ring.tone) : QString()),
             Date(ring.uploadedAt), QString::number(ring.downloads));
}

QString OtherRingsLink(const RingRecord& ring) {
    if (ring.song.isEmpty()) return {};
    return QStringLiteral("<p><a href=\"/otherring?song=%1\">听听其他人用《%2》制作的铃声</a></p>\n")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(ring.song)), HtmlEscape(ring.song));
}

} // namespace

QString RingTitle(const RingRecord& ring) {
    if (ring.singer.isEmpty()) return ring.song;
    if (ring.song.isEmpty()) return ring.singer;
    return ring.singer + QStringLiteral(" - ") + ring.song;
}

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

QByteArray RingPage(const RingRecord& ring, int listSection) {
    const QString title = RingTitle(ring);
    QString from;
    if (listSection == 1) from = QStringLiteral("<p class=\"note\">来自精品推荐：下载排行</p>\n");
    if (listSection == 2) from = QStringLiteral("<p class=\"note\">来自精品推荐：最新上传</p>\n");
    return Layout(title, QStringLiteral("<div class=\"panel\">\n<h1>%1</h1>\n%2%3<p>%4</p>\n%5</div>\n%6")
                             .arg(HtmlEscape(title), from, Facts(ring), Player(ring), DownloadButton(ring),
                                  OtherRingsLink(ring)));
}

QByteArray ToPhonePage(const RingRecord& ring, const QString& phone, const QString& downloadUrl,
                       const QString& qrSvg) {
    const QString title = RingTitle(ring);
    return Layout(
        QStringLiteral("发送到手机"),
        QStringLiteral(
            "<div class=\"panel\">\n<h1>铃声《%1》已上传</h1>\n"
            "<p>请用手机 %2 扫描下面的二维码，或在手机浏览器中打开下载地址，即可把铃声保存到手机：</p>\n"
            "%3\n<p>下载地址：<a href=\"%4\">%5</a></p>\n<p>%6</p>\n%7</div>\n")
            .arg(HtmlEscape(title), HtmlEscape(phone), qrSvg, HtmlEscape(downloadUrl),
                 HtmlEscape(downloadUrl), Player(ring), Facts(ring)));
}

QByteArray ToPersonPage(const RingRecord& ring, const QList<RingRecord>& rings) {
    return Layout(
        QStringLiteral("个人空间"),
        QStringLiteral("<div class=\"panel\">\n<h1>铃声《%1》已保存到个人空间</h1>\n<p>%2</p>\n%3</div>\n"
                       "<h2>从这台电脑上传的铃声</h2>\n%4")
            .arg(HtmlEscape(RingTitle(ring)), Player(ring), DownloadButton(ring),
                 RingTable(rings, ring.id, true)));
}

QByteArray OtherRingPage(const QString& name, const QList<RingRecord>& rings) {
    const QString heading = name.isEmpty() ? QStringLiteral("其他人制作的铃声")
                                           : QStringLiteral("其他人用《%1》制作的铃声").arg(HtmlEscape(name));
    return Layout(QStringLiteral("其他人制作的铃声"),
                  QStringLiteral("<h1>%1</h1>\n%2<p><a href=\"/pinda?q=%3\">在全部铃声中搜索</a></p>\n")
                      .arg(heading, RingTable(rings), QString::fromLatin1(QUrl::toPercentEncoding(name))));
}

QByteArray PindaPage(const QString& query, int page, int pageCount, qint64 total,
                     const QList<RingRecord>& rings) {
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(query));
    QString pager;
    if (pageCount > 1) {
        pager = QStringLiteral("<p class=\"pages\">");
        if (page > 1)
            pager += QStringLiteral("<a href=\"/pinda?q=%1&amp;page=%2\">上一页</a>")
                         .arg(encoded, QString::number(page - 1));
        pager += QStringLiteral("<span>第 %1 / %2 页</span>")
                     .arg(QString::number(page), QString::number(pageCount));
        if (page < pageCount)
            pager += QStringLiteral("<a href=\"/pinda?q=%1&amp;page=%2\">下一页</a>")
                         .arg(encoded, QString::number(page + 1));
        pager += QStringLiteral("</p>\n");
    }
    const QString heading =
        query.isEmpty()
            ? QStringLiteral("全部铃声（%1）").arg(total)
            : QStringLiteral("“%1”的搜索结果（%2）").arg(HtmlEscape(query), QString::number(total));
    return Layout(
        QStringLiteral("铃声淘不尽"),
        QStringLiteral("<form class=\"search\" method=\"get\" action=\"/pinda\">"
                       "<input type=\"search\" name=\"q\" value=\"%1\" placeholder=\"歌曲名或歌手\">"
                       " <button type=\"submit\">搜索铃声</button></form>\n<h1>%2</h1>\n%3%4")
            .arg(HtmlEscape(query), heading, RingTable(rings), pager));
}

QByteArray HelpPage() {
    return Layout(
        QStringLiteral("帮助"),
        QStringLiteral(
            "<h1>VornTone 铃声制作帮助</h1>\n<div class=\"panel\">\n<h2>制作铃声</h2>\n<ol>\n"
            "<li>点击“添加歌曲”选择一首歌曲，或把歌曲文件拖到窗口上；换歌时点“换一首”。</li>\n"
            "<li>点击“播放歌曲”收听，再点一次暂停。播放时用“设置起点”“设置终点”标记喜欢的片段，也可以拖动"
            "进度条上的两个标记，或直接在分、秒框中输入时间。</li>\n"
            "<li>不知道截哪一段？点“推荐片段”，程序会找出歌曲的副歌作为铃声片段。</li>\n"
            "<li>勾选“曲首淡入”“曲尾淡出”并填写淡入淡出时长（毫秒）；选择音量（原始、0.5倍到2.0倍，或"
            "“标准响度”让每个铃声听起来一样响）、单声道或双声道、格式和铃声质量。</li>\n"
            "<li>点击“试听铃声”确认效果，然后点“保存铃声”，选择“保存到本地”或“保存到个人空间”。</li>\n"
            "</ol>\n"
            "<h2>铃声格式</h2>\n<ul>\n"
            "<li><b>MP3</b>：几乎所有手机都能用，文件小。</li>\n"
            "<li><b>WAV</b>：不压缩，音质最好，文件最大。</li>\n"
            "<li><b>M4R</b>：iPhone 铃声。iPhone 只把短于 30 秒的 M4R 文件当作铃声，请把片段截短一些。</li>\n"
            "<li><b>OGG</b>：许多 Android 手机的铃声格式，文件小、音质好。</li>\n"
            "</ul>\n"
            "<h2>发送到手机与个人空间</h2>\n"
            "<p>"
            "“保存并发送到手机”会先请您输入手机号码和验证码，然后把铃声上传到铃声库。上传完成后打开的页面上有"
            "一个<b>二维码</"
            "b>和下载地址：用手机扫描二维码（或在手机浏览器中打开下载地址），即可把铃声下载到手机。"
            "铃声不会以短信或彩信发到号码上。</p>\n"
            "<p>“保存到个人空间”把铃声保存在铃声库中，打开的页面列出从这台电脑上传的全部铃声，可以随时试听和"
            "下载。上传的铃声不能超过 1 MB。</p>\n"
            "<h2>精品推荐与铃声淘不尽</h2>\n"
            "<p>"
            "右侧“精品推荐”列出下载最多和最新上传的铃声，点击一行即可试听、下载；“铃声淘不尽”可以浏览和搜索"
            "所有铃声。在窗口上方的搜索框输入歌曲名或歌手后点“搜索铃声”，也能找到铃声；"
            "“试听其他人制作的铃声”列出别人用同一首歌做的铃声。</p>\n</div>\n"
            // The keyboard's own section: one list, kept next to the rest of the help.
            "<div class=\"panel\" id=\"keyboard\">\n<h2>键盘</h2>\n<table class=\"keys\">\n"
            "<tr><th>Ctrl+O</th><td>添加歌曲（打开）</td></tr>\n"
            "<tr><th>空格</th><td>播放歌曲 / 暂停</td></tr>\n"
            "<tr><th>I</th><td>设置起点</td></tr>\n"
            "<tr><th>O</th><td>设置终点</td></tr>\n"
            "<tr><th>P</th><td>试听铃声（播放截取的片段）</td></tr>\n"
            "<tr><th>Ctrl+S</th><td>保存铃声</td></tr>\n"
            "<tr><th>Ctrl+Shift+S</th><td>保存并发送到手机</td></tr>\n"
            "<tr><th>Ctrl+F</th><td>到搜索框</td></tr>\n"
            "<tr><th>F1</th><td>帮助</td></tr>\n"
            "<tr><th>← / →</th><td>在进度条上移动 0.1 秒</td></tr>\n"
            "<tr><th>Shift+← / Shift+→</th><td>在进度条上移动 1 秒</td></tr>\n"
            "<tr><th>Home / End</th><td>到歌曲开头 / 结尾</td></tr>\n"
            "</table>\n</div>\n"));
}

QByteArray ErrorPage(const QString& message) {
    return Layout(
        QStringLiteral("出错啦"),
        QStringLiteral(
            "<div class=\"panel\">\n<h1>出错啦</h1>\n<p>%1</p>\n<p><a href=\"/pinda\">返回铃声库</a>"
            "</p>\n</div>\n")
            .arg(HtmlEscape(message)));
}

} // namespace pages
