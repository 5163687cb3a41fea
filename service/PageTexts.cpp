/*
 * Holds the fixed page texts as two complete tables, Chinese and English, and picks which one a
 * request reads. ChoosePageLocale turns a request's "lang" query value and its Accept-Language
 * header into a PageLocale. TextsOf then maps that locale's language to the matching table. Code
 * gives the short value that links carry back as "lang", so the next request chooses the same way.
 * Weight and IsLanguageSubtag serve only the header scan, turning away entries that name no usable
 * language.
 */
#include "service/PageTexts.h"

#include <QList>

namespace {

// The pages as they were first written, in Chinese.
const PageTexts kChinese = {
    .htmlLang = u"zh-CN",
    .brand = u"Vorn铃声",
    .browse = u"铃声淘不尽",
    .help = u"帮助",
    .playerFallback = u"您的浏览器不能播放这段铃声，请<a href=\"/ring/%1/download\">下载</a>后收听。",
    .downloadRing = u"下载铃声",
    .download = u"下载",
    .noRings = u"暂无铃声。",
    .columnRing = u"铃声",
    .columnLength = u"时长",
    .columnSize = u"大小",
    .columnDownloads = u"下载",
    .columnListen = u"试听",
    .notePersonalSpace = u"个人空间",
    .notePhone = u"发到手机",
    .singer = u"歌手",
    .length = u"时长",
    .size = u"大小",
    .format = u"格式",
    .uploaded = u"上传时间",
    .downloads = u"下载次数",
    .unknownSinger = u"未知",
    .otherRingsOf = u"听听其他人用《%1》制作的铃声",
    .fromMostDownloaded = u"来自精品推荐：下载排行",
    .fromNewest = u"来自精品推荐：最新上传",
    .toPhoneTitle = u"发送到手机",
    .toPhoneHeading = u"铃声《%1》已上传",
    .toPhoneScan = u"请用手机 %1 扫描下面的二维码，或在手机浏览器中打开下载地址，即可把铃声保存到手机：",
    .downloadAddress = u"下载地址：",
    .toPersonTitle = u"个人空间",
    .toPersonHeading = u"铃声《%1》已保存到个人空间",
    .toPersonList = u"从这台电脑上传的铃声",
    .otherRingsTitle = u"其他人制作的铃声",
    .otherRingsHeading = u"其他人用《%1》制作的铃声",
    .searchAll = u"在全部铃声中搜索",
    .previousPage = u"上一页",
    .nextPage = u"下一页",
    .pageOf = u"第 %1 / %2 页",
    .allRings = u"全部铃声（%1）",
    .results = u"“%1”的搜索结果（%2）",
    .searchPlaceholder = u"歌曲名或歌手",
    .searchButton = u"搜索铃声",
    .helpBody =
        u"<h1>VornTone 铃声制作帮助</h1>\n<div class=\"panel\">\n<h2>制作铃声</h2>\n<ol>\n"
        u"<li>点击“添加歌曲”选择一首歌曲，或把歌曲文件拖到窗口上；换歌时点“换一首”。</li>\n"
        u"<li>点击“播放歌曲”收听，再点一次暂停。播放时用“设置起点”“设置终点”标记喜欢的片段，也可以拖动"
        u"进度条上的两个标记，或直接在分、秒框中输入时间。</li>\n"
        u"<li>不知道截哪一段？点“推荐片段”，程序会找出歌曲的副歌作为铃声片段。</li>\n"
        u"<li>勾选“曲首淡入”“曲尾淡出”并填写淡入淡出时长（毫秒）；选择音量（原始、0.5倍到2.0倍，或"
        u"“标准响度”让每个铃声听起来一样响）、单声道或双声道、格式和铃声质量。</li>\n"
        u"<li>点击“试听铃声”确认效果，然后点“保存铃声”，选择“保存到本地”或“保存到个人空间”。</li>\n"
        u"</ol>\n"
        u"<h2>铃声格式</h2>\n<ul>\n"
        u"<li><b>MP3</b>：几乎所有手机都能用，文件小。</li>\n"
        u"<li><b>WAV</b>：不压缩，音质最好，文件最大。</li>\n"
        u"<li><b>M4R</b>：iPhone 铃声。iPhone 只把短于 30 秒的 M4R 文件当作铃声，请把片段截短一些。</li>\n"
        u"<li><b>OGG</b>：许多 Android 手机的铃声格式，文件小、音质好。</li>\n"
        u"</ul>\n"
        u"<h2>发送到手机与个人空间</h2>\n"
        u"<p>"
        u"“保存并发送到手机”会先请您输入手机号码和验证码，然后把铃声上传到铃声库。上传完成后打开的页面上有"
        u"一个<b>二维码</"
        u"b>和下载地址：用手机扫描二维码（或在手机浏览器中打开下载地址），即可把铃声下载到手机。"
        u"铃声不会以短信或彩信发到号码上。</p>\n"
        u"<p>“保存到个人空间”把铃声保存在铃声库中，打开的页面列出从这台电脑上传的全部铃声，可以随时试听和"
        u"下载。上传的铃声不能超过 1 MB。</p>\n"
        u"<h2>精品推荐与铃声淘不尽</h2>\n"
        u"<p>"
        u"右侧“精品推荐”列出下载最多和最新上传的铃声，点击一行即可试听、下载；“铃声淘不尽”可以浏览和搜索"
        u"所有铃声。在窗口上方的搜索框输入歌曲名或歌手后点“搜索铃声”，也能找到铃声；"
        u"“试听其他人制作的铃声”列出别人用同一首歌做的铃声。</p>\n</div>\n"
        // The keyboard's own section: one list, kept next to the rest of the help.
        u"<div class=\"panel\" id=\"keyboard\">\n<h2>键盘</h2>\n<table class=\"keys\">\n"
        u"<tr><th>Ctrl+O</th><td>添加歌曲（打开）</td></tr>\n"
        u"<tr><th>空格</th><td>播放歌曲 / 暂停</td></tr>\n"
        u"<tr><th>I</th><td>设置起点</td></tr>\n"
        u"<tr><th>O</th><td>设置终点</td></tr>\n"
        u"<tr><th>P</th><td>试听铃声（播放截取的片段）</td></tr>\n"
        u"<tr><th>Ctrl+S</th><td>保存铃声</td></tr>\n"
        u"<tr><th>Ctrl+Shift+S</th><td>保存并发送到手机</td></tr>\n"
        u"<tr><th>Ctrl+F</th><td>到搜索框</td></tr>\n"
        u"<tr><th>F1</th><td>帮助</td></tr>\n"
        u"<tr><th>← / →</th><td>在进度条上移动 0.1 秒</td></tr>\n"
        u"<tr><th>Shift+← / Shift+→</th><td>在进度条上移动 1 秒</td></tr>\n"
        u"<tr><th>Home / End</th><td>到歌曲开头 / 结尾</td></tr>\n"
        u"</table>\n</div>\n",
    .errorTitle = u"出错啦",
    .backToRings = u"返回铃声库",
    .serviceError = u"服务暂时不能完成这个请求，请稍后再试。",
    .ringNotFound = u"找不到这个铃声。",
    .ringToSendNotFound = u"找不到要发送的铃声。",
    .phoneNotValid = u"手机号码不正确。",
    .savedRingNotFound = u"找不到保存的铃声。",
};

// The same pages in English. The help names the window's English captions.
const PageTexts kEnglish = {
    .htmlLang = u"en",
    .brand = u"Vorn Rings",
    .browse = u"Browse rings",
    .help = u"Help",
    .playerFallback =
        u"Your browser cannot play this ring; <a href=\"/ring/%1/download\">download</a> it to listen.",
    .downloadRing = u"Download ring",
    .download = u"Download",
    .noRings = u"No rings yet.",
    .columnRing = u"Ring",
    .columnLength = u"Length",
    .columnSize = u"Size",
    .columnDownloads = u"Downloads",
    .columnListen = u"Listen",
    .notePersonalSpace = u"personal space",
    .notePhone = u"sent to a phone",
    .singer = u"Singer",
    .length = u"Length",
    .size = u"Size",
    .format = u"Format",
    .uploaded = u"Uploaded",
    .downloads = u"Downloads",
    .unknownSinger = u"Unknown",
    .otherRingsOf = u"Rings others made from “%1”",
    .fromMostDownloaded = u"From the recommended list: most downloaded",
    .fromNewest = u"From the recommended list: newest",
    .toPhoneTitle = u"Send to phone",
    .toPhoneHeading = u"Ring “%1” uploaded",
    .toPhoneScan = u"Scan the QR code below with the phone %1, or open the download address in the phone’s "
                   u"browser, to save the ring on the phone:",
    .downloadAddress = u"Download address: ",
    .toPersonTitle = u"Personal space",
    .toPersonHeading = u"Ring “%1” saved to your personal space",
    .toPersonList = u"Rings uploaded from this computer",
    .otherRingsTitle = u"Rings others made",
    .otherRingsHeading = u"Rings others made from “%1”",
    .searchAll = u"Search all rings",
    .previousPage = u"Previous",
    .nextPage = u"Next",
    .pageOf = u"Page %1 of %2",
    .allRings = u"All rings (%1)",
    .results = u"Results for “%1” (%2)",
    .searchPlaceholder = u"Song or singer",
    .searchButton = u"Search rings",
    .helpBody =
        u"<h1>Making rings with VornTone</h1>\n<div class=\"panel\">\n<h2>Making a ring</h2>\n<ol>\n"
        u"<li>Click “Add song” to choose a song, or drag a song file onto the window; to take another song, "
        u"click the button beside the song’s name.</li>\n"
        u"<li>Click “Play” to listen, and again to pause. While the song plays, mark the part you like with "
        u"“Set start” and “Set end”; you can also drag the two markers on the bar, or type the times into "
        u"the "
        u"minute and second boxes.</li>\n"
        u"<li>Not sure which part to take? Click “Suggest section” and the program picks the song’s chorus "
        u"for the ring.</li>\n"
        u"<li>Tick “Fade in” and “Fade out” and type how long each fade lasts (in milliseconds); choose the "
        u"volume (original, 0.5× to 2.0×, or “Even loudness” so that every ring sounds as loud as the next), "
        u"mono or stereo, the format and the ring’s quality.</li>\n"
        u"<li>A phone plays its ring over and over: tick “Seamless loop” and the ring’s end blends into the "
        u"music just before its start, so that it repeats without a click or a gap (the fades are not used "
        u"then). Tick “Snap to beat” and a start or end you mark moves to the nearest note within 0.3 "
        u"seconds.</li>\n"
        u"<li>Click “Preview ring” to hear the result, then click “Save ring” and choose to save it on this "
        u"computer or in your personal space.</li>\n"
        u"</ol>\n"
        u"<h2>Ring formats</h2>\n<ul>\n"
        u"<li><b>MP3</b>: plays on almost every phone; small files.</li>\n"
        u"<li><b>WAV</b>: not compressed; the best sound and the largest files.</li>\n"
        u"<li><b>M4R</b>: iPhone rings. An iPhone takes an M4R file as a ring only when it is shorter than "
        u"30 seconds, so keep the section short.</li>\n"
        u"<li><b>OGG</b>: the ring format of many Android phones; small files, good sound.</li>\n"
        u"</ul>\n"
        u"<h2>Sending to a phone, and the personal space</h2>\n"
        u"<p>“Save and send to phone” first asks for your mobile number and a verification code, then "
        u"uploads "
        u"the ring to the ring library. The page that opens when the upload is done shows a <b>QR code</b> "
        u"and a download address: scan the code with the phone (or open the address in the phone’s "
        u"browser) to download the ring onto the phone. The ring is not sent to the number as a text or "
        u"multimedia message.</p>\n"
        u"<p>Saving to your personal space keeps the ring in the ring library; the page that opens lists "
        u"every ring uploaded from this computer, to listen to or download at any time. An uploaded ring "
        u"may not be larger than 1 MB.</p>\n"
        u"<h2>Recommended rings and browsing</h2>\n"
        u"<p>The side panel’s first tab lists the most downloaded and the newest rings: click a row to "
        u"listen to the ring or download it. Its second tab browses and searches all rings. You can also "
        u"type a song or singer into the search box at the top of the window and click “Search rings”; "
        u"“Rings others made” lists the rings other people made from the same song. “Help” opens this "
        u"page.</p>\n</div>\n"
        u"<div class=\"panel\" id=\"keyboard\">\n<h2>Keyboard</h2>\n<table class=\"keys\">\n"
        u"<tr><th>Ctrl+O</th><td>Add song (open)</td></tr>\n"
        u"<tr><th>Space</th><td>Play / pause</td></tr>\n"
        u"<tr><th>I</th><td>Set start</td></tr>\n"
        u"<tr><th>O</th><td>Set end</td></tr>\n"
        u"<tr><th>P</th><td>Preview ring (play the marked section)</td></tr>\n"
        u"<tr><th>Ctrl+S</th><td>Save ring</td></tr>\n"
        u"<tr><th>Ctrl+Shift+S</th><td>Save and send to phone</td></tr>\n"
        u"<tr><th>Ctrl+F</th><td>Go to the search box</td></tr>\n"
        u"<tr><th>F1</th><td>Help</td></tr>\n"
        u"<tr><th>← / →</th><td>Move 0.1 second on the bar</td></tr>\n"
        u"<tr><th>Shift+← / Shift+→</th><td>Move 1 second on the bar</td></tr>\n"
        u"<tr><th>Home / End</th><td>Go to the song’s start / end</td></tr>\n"
        u"</table>\n</div>\n",
    .errorTitle = u"Something went wrong",
    .backToRings = u"Back to the ring library",
    .serviceError = u"The service cannot complete this request just now; please try again later.",
    .ringNotFound = u"This ring cannot be found.",
    .ringToSendNotFound = u"The ring to send cannot be found.",
    .phoneNotValid = u"The phone number is not valid.",
    .savedRingNotFound = u"The saved ring cannot be found.",
};

// Accept-Language's weight of one entry ("q=0.8"): 1 without one, nothing when it is not a weight.
std::optional<double> Weight(const QList<QByteArray>& parameters) {
    // Only the first q parameter counts, because the loop returns on it whether or not it parses:
    // "q=0.5;q=0.9" weighs 0.5, and "q=abc;q=0.9" is rejected whole. Other parameters, such as
    // "level=1", are passed over.
    for (const QByteArray& parameter : parameters) {
        const QByteArray p = parameter.trimmed();
        // A parameter written "q = 0.8", with a blank before the equals sign, does not match here,
        // so the entry keeps full weight. Upper-case "Q=" is accepted alongside "q=".
        if (!p.startsWith("q=") && !p.startsWith("Q=")) continue;
        bool ok = false;
        const double q = p.mid(2).trimmed().toDouble(&ok);
        // A weight outside 0 to 1, such as "q=1.5", makes the entry malformed rather than clamped,
        // and the caller skips it.
        if (!ok || q < 0 || q > 1) return std::nullopt;
        return q;
    }
    return 1.0;
}

// A language's own subtag: two or three letters ("en", "zh", "yue").
bool IsLanguageSubtag(const QByteArray& subtag) {
    // The caller has already lowercased the tag, so only the letter check matters. "*" and any
    // single-letter prefix fail the length test; "en" from "en-US" passes, while "e1" fails on its
    // digit.
    if (subtag.size() < 2 || subtag.size() > 3) return false;
    for (char c : subtag)
        if (c < 'a' || c > 'z') return false;
    return true;
}

} // namespace

// Every value but English gets the Chinese table.
const PageTexts& TextsOf(PageLanguage language) {
    return language == PageLanguage::English ? kEnglish : kChinese;
}

// Only "en" and "zh" come out, and ChoosePageLocale maps each back to the same language when it
// arrives as the "lang" query value, so a link that carries it keeps the reader's language.
QString PageLocale::Code() const {
    return language == PageLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

PageLocale ChoosePageLocale(const QByteArray& acceptLanguage, const std::optional<QByteArray>& langQuery) {
    // A value that is present but unusable, such as "fr" or an empty one, does not decide. Control
    // falls through to Accept-Language, and keepInLinks ends false.
    if (langQuery) {
        QByteArray code = langQuery->trimmed().toLower();
        // Cutting at the first '-' and then at the first '_' leaves only the language. "EN_us"
        // trims and lowercases to "en_us", loses "_us", and gives English with keepInLinks true.
        for (const char separator : {'-', '_'}) // "en-US", "zh_CN"
            if (const qsizetype at = code.indexOf(separator); at >= 0) code.truncate(at);
        if (code == "zh") return {PageLanguage::Chinese, true};
        if (code == "en") return {PageLanguage::English, true};
    }
    // The most wanted language we have; the first named wins a tie. A reader who names only languages
    // we lack reads English sooner than Chinese; "*" and malformed entries name nothing.
    double best = 0;
    // Stays empty until an entry names Chinese or English with a weight above zero.
    std::optional<PageLanguage> chosen;
    // Set by any well-formed, positively weighted entry whose language we lack; it matters only
    // when chosen stays empty.
    bool otherWanted = false;
    // An empty header splits into one empty entry, whose tag fails IsLanguageSubtag. Nothing is
    // chosen and nothing else is wanted, so the reader gets Chinese.
    for (const QByteArray& entry : acceptLanguage.split(',')) {
        QList<QByteArray> parts = entry.split(';');
        // split always returns at least one element, so takeFirst has one to take. The tag is
        // lowercased here, which is why "ZH-CN" counts as Chinese.
        const QByteArray tag = parts.takeFirst().trimmed().toLower();
        const qsizetype dash = tag.indexOf('-');
        // Only the part before the first dash counts: "zh-Hant-TW" and "zh-CN" both read as "zh",
        // and "en-GB" reads as "en".
        const QByteArray primary = dash < 0 ? tag : tag.left(dash);
        const auto q = Weight(parts);
        // A zero weight means the reader refuses the language. Such an entry, like a malformed
        // one, sets neither chosen nor otherWanted.
        if (!q || *q <= 0 || !IsLanguageSubtag(primary)) continue;
        std::optional<PageLanguage> language;
        if (primary == "zh") language = PageLanguage::Chinese;
        if (primary == "en") language = PageLanguage::English;
        if (!language) {
            otherWanted = true;
            continue;
        }
        // Strict comparison keeps the earlier of two equal weights. For "fr, en;q=0.9, zh;q=0.9",
        // fr sets otherWanted, en is taken at 0.9, and zh only ties, so the page is English.
        // Because best starts at 0 and every weight reaching here is above 0, the first Chinese or
        // English entry is always taken.
        if (*q <= best) continue;
        best = *q;
        chosen = *language;
    }
    // The language came from the header rather than the query, so links need not name it.
    if (chosen) return {*chosen, false};
    // "de, fr;q=0.5" gives English, while a header naming only "*" gives Chinese.
    return {otherWanted ? PageLanguage::English : PageLanguage::Chinese, false};
}
