// Three service instances with separate, empty data folders on one PostgreSQL cluster behind nginx
// (round robin), all real processes on free local ports: what one instance takes, every instance
// serves; an instance killed mid-wave loses nothing it acknowledged; restarted, it serves everything.
#include "tests/service/ServiceTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace vt_test;

namespace {

struct Ring {
    QByteArray bytes;
    QByteArray md5;
};

class BalancedService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QString why;
        bool missing = false;
        cluster_ = PgCluster::Start(&why, &missing);
        if (!cluster_ && missing) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(cluster_) << why.toStdString();
        database_ = cluster_->NewDatabase(QStringLiteral("vt_balanced"));
        ASSERT_FALSE(database_.isEmpty());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(StartInstance(i));
        QList<int> ports;
        for (const ServiceProcess& instance : instances_)
            ports.append(instance.Port());
        nginx_ = Nginx::Start(ports, &why, &missing);
        if (!nginx_ && missing) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(nginx_) << why.toStdString();
    }

    // Each instance its own data folder: nothing of a ring may live there.
    bool StartInstance(int i) {
        QString error;
        const bool ok = instances_[i].Start(dir_.path() + QStringLiteral("/instance%1").arg(i),
                                            {QStringLiteral("--database"), database_,
                                             QStringLiteral("--upload-rate"), QStringLiteral("0"),
                                             QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")},
                                            &error);
        if (!ok) ADD_FAILURE() << "instance " << i << ": " << error.toStdString();
        return ok;
    }

    // Distinct small rings: WAVE files of different lengths and tones, made by ffmpeg.
    QList<Ring> MakeRings(int count, int first = 0) {
        QList<Ring> rings;
        for (int i = first; i < first + count; ++i) {
            const QString name = QStringLiteral("r%1.wav").arg(i);
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("sine=frequency=%1:duration=0.%2").arg(300 + 7 * i).arg(2 + i % 7),
                          "-ac", "1", "-ar", "8000", "-c:a", "pcm_s16le", dir_.filePath(name)});
            ffmpeg.waitForFinished(30000);
            QFile file(dir_.filePath(name));
            file.open(QIODevice::ReadOnly);
            Ring ring{file.readAll(), {}};
            ring.md5 = Md5Hex(ring.bytes);
            rings.append(ring);
        }
        return rings;
    }

    static HttpReply Upload(const QString& url, const Ring& ring, int i) {
        return PostUpload(url,
                          {{"VornID", "0"},
                           {"IsSpace", "1"},
                           {"HashName", ring.md5},
                           {"Song", "ring " + QByteArray::number(i)},
                           {"Singer", "balanced"},
                           {"SongTime", "1"},
                           {"SongSize", QByteArray::number(ring.bytes.size() / 1024)},
                           {"SongTone", "128"},
                           {"UserIP", "192.168.1.20"}},
                          ring.bytes, "ring.wav");
    }

    // Runs work(i) for i in [0, count) on a few threads at once.
    static void InParallel(int count, int threads, const std::function<void(int)>& work) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = next++; i < count; i = next++)
                    work(i);
            });
        for (std::thread& thread : pool)
            thread.join();
    }

    // No row without its bytes and no bytes of another length: psql's view of the tables.
    void ExpectNoHalfRows() {
        bool ok = false;
        const QString broken = cluster_->Psql(
            QStringLiteral("vt_balanced"),
            QStringLiteral("SELECT count(*) FROM rings r LEFT JOIN ring_bytes b ON b.md5 = r.md5 "
                           "WHERE b.md5 IS NULL OR length(b.bytes) <> r.size OR md5(b.bytes) <> r.md5"),
            &ok);
        EXPECT_TRUE(ok) << broken.toStdString();
        EXPECT_EQ(broken, QStringLiteral("0"));
    }

    QTemporaryDir dir_;
    std::unique_ptr<PgCluster> cluster_;
    QString database_;
    ServiceProcess instances_[3];
    std::unique_ptr<Nginx> nginx_;
};

TEST_F(BalancedService, EveryInstanceServesWhatAnyInstanceTook) {
    const QList<Ring> rings = MakeRings(24);
    std::mutex lock;
    QList<QByteArray> ids(rings.size());
    QList<QString> failures;
    std::atomic<int> lists{0};
    // Uploads and list reads at once, all through the balancer.
    InParallel(int(rings.size()) + 60, 6, [&](int i) {
        if (i < rings.size()) {
            const HttpReply reply = Upload(nginx_->Url(QStringLiteral("/upload")), rings[i], i);
            std::lock_guard<std::mutex> guard(lock);
            if (reply.status == 200)
                ids[i] = reply.body;
            else
                failures.append(QStringLiteral("upload %1: %2 %3").arg(i).arg(reply.status).arg(reply.error));
        } else {
            const HttpReply reply = HttpGet(nginx_->Url(QStringLiteral("/rings/recommended.txt?count=100")));
            std::lock_guard<std::mutex> guard(lock);
            if (reply.status == 200 && reply.body.count("\r\n") >= 6)
                ++lists;
            else
                failures.append(QStringLiteral("list: %1 %2").arg(reply.status).arg(reply.error));
        }
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(lists, 60);
    // Byte for byte from each instance directly, and through the balancer.
    for (qsizetype i = 0; i < rings.size(); ++i) {
        ASSERT_FALSE(ids[i].isEmpty()) << i;
        const QString path = QStringLiteral("/ring/%1/download").arg(QString::fromUtf8(ids[i]));
        for (ServiceProcess& instance : instances_)
            EXPECT_EQ(HttpGet(instance.Url(path)).body, rings[i].bytes)
                << i << " from port " << instance.Port();
        EXPECT_EQ(HttpGet(nginx_->Url(path)).body, rings[i].bytes) << i;
        const HttpReply part = HttpGet(
            instances_[i % 3].Url(QStringLiteral("/ring/%1/audio").arg(QString::fromUtf8(ids[i]))), "44-107");
        EXPECT_EQ(part.status, 206);
        EXPECT_EQ(part.body, rings[i].bytes.mid(44, 64)) << i;
    }
    // Every list names every upload; the instances' own folders hold no ring.
    const QByteArray list =
        HttpGet(instances_[2].Url(QStringLiteral("/rings/recommended.txt?count=100"))).body;
    for (const QByteArray& id : ids)
        EXPECT_TRUE(list.startsWith(id + ';') || list.contains("\n" + id + ';')) << id.constData();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(QDir(dir_.path() + QStringLiteral("/instance%1/rings").arg(i)).exists());
    // The balancer names the client; the personal space of that client holds all its rings.
    const QString person = QString::fromUtf8(
        HttpGet(nginx_->Url(QStringLiteral("/toperson?ring=%1").arg(QString::fromUtf8(ids[0])))).body);
    EXPECT_EQ(person.count(
                  QRegularExpression(QStringLiteral("<td><a href=\"/ring\\?id=[0-9]+\">balanced - ring "))),
              rings.size());
    ExpectNoHalfRows();
}

TEST_F(BalancedService, KilledInstanceLosesNothingAcknowledged) {
    const QList<Ring> rings = MakeRings(60);
    std::mutex lock;
    QList<QByteArray> ids(rings.size());
    QList<long> statuses(rings.size());
    std::atomic<int> answered{0};
    std::thread wave([&] {
        InParallel(int(rings.size()), 6, [&](int i) {
            const HttpReply reply = Upload(nginx_->Url(QStringLiteral("/upload")), rings[i], i);
            {
                std::lock_guard<std::mutex> guard(lock);
                statuses[i] = reply.status;
                if (reply.status == 200) ids[i] = reply.body;
            }
            ++answered;
        });
    });
    // Mid-wave, once a third of the uploads are answered (the instance is a child of this thread).
    while (answered < rings.size() / 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    instances_[1].Kill();
    const int answeredAtKill = answered;
    wave.join();
    EXPECT_LT(answeredAtKill, rings.size()) << "the wave ended before the kill";

    int acknowledged = 0;
    const auto check = [&](ServiceProcess& from) {
        acknowledged = 0;
        for (qsizetype i = 0; i < rings.size(); ++i) {
            if (ids[i].isEmpty()) continue;
            ++acknowledged;
            const HttpReply down =
                HttpGet(from.Url(QStringLiteral("/ring/%1/download").arg(QString::fromUtf8(ids[i]))));
            EXPECT_EQ(down.status, 200) << ids[i].constData();
            EXPECT_EQ(down.body, rings[i].bytes) << ids[i].constData();
        }
    };
    check(instances_[2]);
    check(instances_[0]);
    // The balancer passes over the dead instance: only requests it had under way are lost.
    EXPECT_GE(acknowledged, int(rings.size()) * 3 / 4);
    for (qsizetype i = 0; i < rings.size(); ++i)
        EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 502 || statuses[i] == 0) << i << ": " << statuses[i];
    ExpectNoHalfRows();

    // Restarted with its same empty folder, it serves everything.
    ASSERT_TRUE(StartInstance(1));
    check(instances_[1]);
    const QString count =
        cluster_->Psql(QStringLiteral("vt_balanced"), QStringLiteral("SELECT count(*) FROM rings"));
    const QString all = QString::fromUtf8(HttpGet(instances_[1].Url(QStringLiteral("/pinda"))).body);
    EXPECT_TRUE(all.contains(QStringLiteral("全部铃声（%1）").arg(count))) << count.toStdString();
    // Rows hold only what was acknowledged, the seed rings, and rings whose answer the kill cut off.
    EXPECT_GE(count.toInt(), acknowledged + 6);
}

} // namespace
