#include "online/ufmRing.h"

#include <chrono>

#include "online/HttpClient.h"
#include "online/ufrmSendToMobile.h"
#include "platform/CodePage.h"
#include "platform/DebugLog.h"
#include "platform/MainThread.h"
#include "platform/Settings.h"

QStringList SplitRingListLine(const QString& line) {
    QStringList fields;
    qsizetype pos = 0;
    const qsizetype n = line.size();
    for (;;) {
        QString field;
        if (pos < n && line[pos] == u'"') {
            ++pos;
            while (pos < n) {
                if (line[pos] == u'"') {
                    if (pos + 1 < n && line[pos + 1] == u'"') {
                        field += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos; // the closing quote
                    break;
                }
                field += line[pos++];
            }
        }
        const qsizetype end = line.indexOf(u';', pos);
        field += line.mid(pos, (end < 0 ? n : end) - pos);
        fields.append(field);
        if (end < 0) break;
        pos = end + 1;
    }
    return fields;
}

namespace {
int NumberOr(const QString& field, int fallback) {
    bool ok = false;
    const int v = field.toInt(&ok, 10);
    return ok ? v : fallback;
}

bool Garbles(QChar c) {
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString Clean(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!Garbles(c)) out += c;
    return out;
}
} // namespace

QList<TRingSearchResultItem> ParseRingList(const QString& text, int maxRows) {
    QList<TRingSearchResultItem> items;
    qsizetype pos = 0;
    while (pos < text.size() && items.size() < maxRows) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == u'\r') {
            ++pos;
            if (pos < text.size() && text[pos] == u'\n') ++pos; // CR LF is one line end
        } else if (pos < text.size()) {
            ++pos;
        }
        const QStringList f = SplitRingListLine(line);
        if (f.size() < 6) continue;
        items.append({f[0], f[1], f[2], NumberOr(f[3], 5), NumberOr(f[4], 0), NumberOr(f[5], 0) != 0});
    }
    return items;
}

QString RingCaption(const TRingSearchResultItem& item) {
    const QString singer = Clean(item.Singer);
    const QString song = Clean(item.Song);
    if (!singer.isEmpty() && !song.isEmpty()) return QStringLiteral("%1 - %2").arg(singer, song);
    return singer + song;
}

QString HotSellAddress(const QString& programFolder, const TRingSearchResultItem& item,
                       const QString& caption) {
    // The id and the caption come from the service's list: encoded, they can only fill their own
    // place in the address.
    const QList<QByteArray> values{UrlEncode(platform::ToGbk(item.Id)), UrlEncode(platform::ToGbk(caption)),
                                   "0", QByteArray::number(item.PageArg)};
    QByteArray address;
    QString error;
    if (!platform::FillTemplate(platform::ReadSetting(programFolder, "HotSell"), values, address, error)) {
        platform::DebugOutput(error);
        return QString();
    }
    return platform::FromGbk(address);
}

// ---------------------------------------------------------------------------------------------

TLoadHotRingThr::TLoadHotRingThr(const QByteArray& address)
    : Address(address), http_(std::make_unique<THttpClient>()) {}

TLoadHotRingThr::~TLoadHotRingThr() {
    Stop();
    if (!thread_.joinable()) return;
    if (platform::IsMainThread()) platform::WaitRunningHandOffs([this] { return finished_.load(); });
    thread_.join();
}

void TLoadHotRingThr::Start() {
    if (thread_.joinable() || stopped_) return;
    thread_ = std::thread([this] { Execute(); });
}

void TLoadHotRingThr::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    http_->Abort();
}

void TLoadHotRingThr::Notify(const std::function<void()>& fn) {
    platform::RunOnMainThreadAndWait([this, fn] {
        if (!stopped_) fn();
    });
}

bool TLoadHotRingThr::Fetch() {
    QByteArray body;
    long status = 0;
    if (!http_->Get(Address, body, status)) {
        platform::DebugOutput(QStringLiteral("ring list: %1").arg(http_->Error()));
        return false;
    }
    if (status != 200) return true; // answered without an error, but nothing to show
    Text = QString::fromUtf8(body);
    bool filled = true;
    Notify([this, &filled] {
        try {
            if (OnFillList) OnFillList(this, Text);
        } catch (...) {
            filled = false;
        }
    });
    return filled;
}

void TLoadHotRingThr::Execute() {
    bool ok = false;
    if (!Address.isEmpty()) {
        while (!stopped_) {
            ++attempts_;
            ok = Fetch();
            if (ok || attempts_ >= MaxAttempts) break;
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(RetryDelayMs), [this] { return stopped_.load(); });
        }
    }
    Notify([this, ok] {
        if (ok && OnDone) OnDone(this);
        if (!ok && OnFail) OnFail(this);
    });
    finished_ = true;
    platform::WakeMainThreadWaiters();
}
